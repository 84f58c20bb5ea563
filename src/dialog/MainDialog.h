// What the main dialog does, whatever window system shows it. It holds the
// nine saved settings and the status line as its fields, moves them to and
// from the controls by data exchange, enables the target controls that fit
// the chosen kind, runs the script with the output in the log list, copies
// the log, shows a double-clicked line, hands the pickers their arguments and
// their answers to the edits, adds the About item to the system menu, and
// saves the settings when the dialog closes. During a run it takes no input:
// a Close stops the run, and every other handler does nothing. It reaches the controls only
// through a ControlSurface, by their ids.
#pragma once

#include "dialog/ControlSurface.h"
#include "dialog/ListLog.h"
#include "dialog/MainDialogIds.h"
#include "settings/SavedSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace machinestore {
class MachineStore;
class PasswordProtector;
} // namespace machinestore

namespace platform {
class CompanionWindowFinder;
} // namespace platform

namespace script {
class RunService;
} // namespace script

namespace dialog {

class MainDialog : public MainDialogIds {
public:
    // The companion product's main-window classes, in the order looked for.
    static const std::vector<std::string>& CompanionClasses();

    // Loads the settings; touches no control. Everything given must outlive
    // the dialog.
    MainDialog(ControlSurface& controls, machinestore::MachineStore& store,
               machinestore::PasswordProtector& protector, platform::CompanionWindowFinder& finder,
               script::RunService& runner);

    // Moves every field to its control (save false) or back (save true).
    void UpdateData(bool save);
    void DoDataExchange(bool save);
    // Once the controls exist and the combo box holds its list: the fields
    // into the controls, the About item, the enabling rules. True: the focus
    // goes to the first control that stops the Tab key.
    bool OnInitDialog();
    void UpdateControlStates();
    // Saves the settings and ends the dialog with the OK result; during a
    // run, stops the run instead and leaves the dialog open, so that its
    // log can be read.
    void OnClose();
    // True when the command was the About item and the About box was shown;
    // false leaves the command to the platform's default handling.
    bool OnSysCommand(unsigned command, long position);
    void OnRunSql();
    void OnCopyToClipboard();
    void OnLogDoubleClick();
    void OnBrowseScript();
    void OnBrowseAccessDb();
    // Opens the file-open dialog on `initialName`; a chosen file's full path
    // replaces the text of control `targetId`, enabled or not.
    void BrowseForFile(const std::string& initialName, int targetId, std::string_view filterText,
                       std::string_view defaultExtension);
    void LoadSettings();
    // What the user must be told of the save, or "".
    std::string SaveSettings();

    // A run is under way: the dialog serves its window but takes no input
    // besides a stop.
    bool Running() const { return running_; }
    // The one control a click may still reach during a run: "Close", which
    // stops it.
    static bool TakesClickDuringRun(int id) { return id == IdClose; }

    const settings::SavedSettings& Fields() const { return fields_; }
    const std::string& StatusText() const { return statusText_; }
    // The log list as a run writes it.
    script::OutputLog& Log() { return log_; }

private:
    // The run of OnRunSql, with the dialog served and running meanwhile.
    bool RunWhileServing();

    ControlSurface& controls_;
    machinestore::MachineStore& store_;
    machinestore::PasswordProtector& protector_;
    platform::CompanionWindowFinder& finder_;
    script::RunService& runner_;
    ListLog log_;
    settings::SavedSettings fields_;
    std::string statusText_;
    bool running_ = false;
};

} // namespace dialog
