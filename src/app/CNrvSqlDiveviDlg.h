// The main dialog on Qt, the program's one lasting window: template 102 built
// as Qt widgets, and the control surface through which dialog::MainDialog
// does all the dialog does. This class adds only what Qt asks for: the
// handlers wired to the widgets, the menu that stands for the system menu,
// Esc and the close box, the icon and the first focus.
#pragma once

#include "app/DialogBuilder.h"
#include "app/ListOutputLog.h"
#include "app/LogModel.h"
#include "dialog/ControlSurface.h"
#include "dialog/MainDialog.h"
#include "dialog/MainDialogIds.h"
#include "engine/EngineRunService.h"
#include "settings/SavedSettings.h"

#include <QDialog>
#include <QIcon>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace machinestore {
class MachineStore;
class PasswordProtector;
} // namespace machinestore

namespace platform {
class CompanionWindowFinder;
} // namespace platform

namespace app {

class LogView;

class CNrvSqlDiveviDlg : public QDialog,
                         public dialog::ControlSurface,
                         public dialog::MainDialogIds {
    Q_OBJECT
public:
    // The companion product's main-window classes, in the order looked for.
    static const std::vector<std::string>& CompanionClasses() {
        return dialog::MainDialog::CompanionClasses();
    }

    // Loads the settings from `store` and builds the window from template 102.
    // All three must outlive the dialog. Each run executes in a fresh process
    // of the engine program at `enginePath`.
    CNrvSqlDiveviDlg(machinestore::MachineStore& store, machinestore::PasswordProtector& protector,
                     platform::CompanionWindowFinder& finder, const std::string& enginePath,
                     QWidget* parent = nullptr);
    ~CNrvSqlDiveviDlg() override;

    // Runs the dialog modally until one of the ways of closing ends it.
    int DoModal();

    // The handlers, as the widgets and the menu reach them.
    void UpdateControlStates() { logic_.UpdateControlStates(); }
    void OnClose() { logic_.OnClose(); }
    void OnSysCommand(unsigned command, long position);
    void OnRunSql() { logic_.OnRunSql(); }
    void OnCopyToClipboard() { logic_.OnCopyToClipboard(); }
    void OnLogDoubleClick() { logic_.OnLogDoubleClick(); }
    void OnBrowseScript() { logic_.OnBrowseScript(); }
    void OnBrowseAccessDb() { logic_.OnBrowseAccessDb(); }
    // What a run does after each statement: the lines so far reach the list,
    // and the dialog is painted at once, without handling any event.
    void RepaintAfterStatement() { Repaint(); }

    template <typename T = QWidget> T* Control(int id) const {
        return findChild<T*>(ControlName(id), Qt::FindDirectChildrenOnly);
    }
    const settings::SavedSettings& Fields() const { return logic_.Fields(); }
    const std::string& StatusText() const { return logic_.StatusText(); }
    ListOutputLog& Log() { return *log_; }
    const LogModel& LogLines() const { return logModel_; }
    // The menu with "Close" and the About item: the dialog's context menu,
    // and Alt+Space where the window manager leaves that key to the window.
    QMenu* SystemMenu() const { return systemMenu_; }

    // dialog::ControlSurface over the widgets of template 102.
    std::string GetText(int id) const override;
    void SetText(int id, std::string_view text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void CheckRadio(int firstId, int lastId, int checkId) override;
    void Enable(int id, bool enabled) override;
    bool SelectComboPrefix(int id, std::string_view prefix) override;
    void ClearList(int id) override;
    void AppendListLine(int id, std::string_view text) override;
    std::size_t ListLineCount(int id) const override;
    std::string ListLine(int id, std::size_t index) const override;
    std::optional<std::size_t> SelectedListLine(int id) const override;
    void ShowMessage(std::string_view text) override;
    bool SetClipboardText(const std::string& text) override;
    std::optional<std::string> RequestFileOpen(const dialog::FileOpenRequest& request) override;
    int RunModal(int templateId) override;
    void AddSystemMenuSeparator() override;
    void AddSystemMenuItem(unsigned command, std::string_view text) override;
    void Repaint() override;
    void ServeDuringRun() override;
    void EndDialog(int result) override;

    // During a run: drops the keyboard and mouse input of every window of
    // the program, but for what stops the run.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // Esc: "Copy to clipboard", never closing.
    void reject() override;
    // The close box and Alt+F4 close like the "Close" button; during a run
    // they stop it, and the dialog stays.
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The control of `id` as a T: throws std::logic_error when the template
    // has none, as a face must not quietly skip what the logic asks of it.
    template <typename T = QWidget> T* Require(int id) const {
        if (T* control = Control<T>(id)) {
            return control;
        }
        throw std::logic_error("template 102 has no control " + std::to_string(id));
    }
    void OnInitDialog();
    void BuildSystemMenu();
    void ConnectHandlers();
    // The input event reaches what stops the run: the "Close" button, or the
    // shortcut Alt+F4.
    bool StopsTheRun(QObject* watched, QEvent* event) const;

    engine::EngineRunService runService_;
    dialog::MainDialog logic_;
    QIcon icon_;
    LogModel logModel_;
    LogView* logView_ = nullptr;
    std::unique_ptr<ListOutputLog> log_;
    QMenu* systemMenu_ = nullptr;
    QAction* closeAction_ = nullptr;
};

} // namespace app
