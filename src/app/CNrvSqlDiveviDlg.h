// The main dialog, the program's one lasting window. It holds the nine saved
// settings as its fields, moves them to and from its controls by data
// exchange, enables the target controls that fit the chosen kind, runs the
// script with the output in its log (synchronously, each run in an engine
// process of its own), and saves the settings on every way it closes.
#pragma once

#include "app/DialogBuilder.h"
#include "app/ListOutputLog.h"
#include "app/LogModel.h"
#include "settings/SavedSettings.h"

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLineEdit;
class QMenu;

namespace platform {
class MachineStore;
class PasswordProtector;
class CompanionWindowFinder;
} // namespace platform

namespace engine {
class ChildScriptRunner;
}

namespace app {

using CompanionWindowFinder = platform::CompanionWindowFinder;
class LogView;

class CNrvSqlDiveviDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 102;
    static constexpr int kIconId = 128;

    // The controls of template 102.
    enum ControlId : int {
        IdClose = 1,           // carries the dialog's OK identifier
        IdCopyToClipboard = 2, // carries the cancel identifier: Esc
        IdFileName = 1000,
        IdRunSql = 1002,
        IdAccess = 1003,
        IdDsn = 1004,
        IdSqlServer = 1005,
        IdAccessDbName = 1006,
        IdBrowseScript = 1007,
        IdBrowseAccessDb = 1008,
        IdServerName = 1012,
        IdDatabaseName = 1013,
        IdAuthType = 1014,
        IdUsername = 1015,
        IdPassword = 1016,
        IdStatus = 1017,
        IdLog = 1029,
        IdDsnBox = 1030,
    };

    // Window commands of the dialog's menu (the system menu elsewhere).
    static constexpr unsigned kIdmAboutBox = 0x0010;
    static constexpr unsigned kScClose = 0xF060;

    // The control that shows the saved setting `settingName`, 0 for none.
    static int SettingControl(std::string_view settingName);

    // The companion product's main-window classes, in the order looked for.
    static const std::vector<std::string>& CompanionClasses();

    // Loads the settings from `store` and builds the window from template 102.
    // All three must outlive the dialog. Each run executes in a fresh process
    // of the engine program at `enginePath`.
    CNrvSqlDiveviDlg(platform::MachineStore& store, platform::PasswordProtector& protector,
                     CompanionWindowFinder& finder, const std::string& enginePath,
                     QWidget* parent = nullptr);
    ~CNrvSqlDiveviDlg() override;

    // Runs the dialog modally until one of the ways of closing ends it.
    int DoModal();

    // Moves every field to its control (save false) or back (save true).
    void UpdateData(bool save);
    void DoDataExchange(bool save);
    bool OnInitDialog();
    void UpdateControlStates();
    void OnClose();
    void OnSysCommand(unsigned command, long position);
    void OnRunSql();
    void OnCopyToClipboard();
    void OnLogDoubleClick();
    void OnBrowseScript();
    void OnBrowseAccessDb();
    // Opens the file-open dialog on `initialName`; a chosen file's full path
    // replaces the text of `target`, enabled or not.
    void BrowseForFile(const std::string& initialName, QLineEdit& target,
                       std::string_view filterText);
    void LoadSettings();
    void SaveSettings();
    // What a run does after each statement: the lines so far reach the list,
    // and the dialog is painted at once, without handling any event.
    void RepaintAfterStatement();

    template <typename T = QWidget> T* Control(int id) const {
        return findChild<T*>(ControlName(id), Qt::FindDirectChildrenOnly);
    }
    const settings::SavedSettings& Fields() const { return fields_; }
    const std::string& StatusText() const { return statusText_; }
    ListOutputLog& Log() { return *log_; }
    const LogModel& LogLines() const { return logModel_; }
    // The menu with "Close" and the About item: the dialog's context menu,
    // and Alt+Space where the window manager leaves that key to the window.
    QMenu* SystemMenu() const { return systemMenu_; }

protected:
    // Esc: "Copy to clipboard", never closing.
    void reject() override;
    // The close box and Alt+F4 close like the "Close" button.
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The radio group "Select database" and the saved "DbType".
    void ExchangeTargetKind(bool save, std::int32_t& field);
    void BuildSystemMenu();
    void PaintNow();
    void ConnectHandlers();

    platform::MachineStore& store_;
    platform::PasswordProtector& protector_;
    CompanionWindowFinder& finder_;
    QIcon icon_;
    settings::SavedSettings fields_;
    std::string statusText_;
    LogModel logModel_;
    LogView* logView_ = nullptr;
    std::unique_ptr<ListOutputLog> log_;
    std::unique_ptr<engine::ChildScriptRunner> runner_;
    QMenu* systemMenu_ = nullptr;
};

} // namespace app
