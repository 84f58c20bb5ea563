// The main dialog on Win32: template 102 run by the dialog manager, with
// dialog::MainDialog doing everything the dialog does through a
// Win32Controls. This class only routes the window's messages to it, fills
// the DSN list from the template's initialisation data, and draws the icon.
#pragma once

#include "dialog/MainDialog.h"
#include "dialog/MainDialogIds.h"
#include "winapp/Win32Controls.h"

#include <string>
#include <windows.h>

namespace script {
class RunService;
}

namespace machinestore {
class MachineStore;
class PasswordProtector;
} // namespace machinestore

namespace platform {
class CompanionWindowFinder;
} // namespace platform

namespace winapp {

class CNrvSqlDiveviDlg : public dialog::MainDialogIds {
public:
    // Loads the settings and icon 128; the window comes with DoModal.
    // Everything given must outlive the dialog.
    CNrvSqlDiveviDlg(HINSTANCE instance, std::string programName, machinestore::MachineStore& store,
                     machinestore::PasswordProtector& protector,
                     platform::CompanionWindowFinder& finder, script::RunService& runner);
    CNrvSqlDiveviDlg(const CNrvSqlDiveviDlg&) = delete;
    CNrvSqlDiveviDlg& operator=(const CNrvSqlDiveviDlg&) = delete;

    // Runs the dialog until it ends; its result.
    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    BOOL OnCommand(int id, int code);
    BOOL OnPaint();

    HINSTANCE instance_;
    HICON icon_;
    HWND window_ = nullptr;
    Win32Controls controls_;
    dialog::MainDialog logic_;
};

} // namespace winapp
