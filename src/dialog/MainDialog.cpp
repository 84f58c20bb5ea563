#include "dialog/MainDialog.h"

#include "core/DbType.h"
#include "core/WipeSecret.h"
#include "dialog/ShownLine.h"
#include "platform/CompanionWindowFinder.h"
#include "res/StringTable.h"
#include "script/RunService.h"

#include <array>
#include <exception>

namespace dialog {
namespace {

constexpr std::string_view kRefusal = "Please close all instances of Norvane before running SQL";
constexpr std::string_view kRunning = "Running SQL ...";
constexpr std::string_view kComplete = "Running SQL ... Complete";
constexpr std::string_view kFailed = "Running SQL ... Failed";
constexpr std::string_view kCopyComplete = "Copy complete";

constexpr std::string_view kScriptFilter =
    "Sql Files (*.sql)|*.sql|Text Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|All Files (*.*)|*.*|";
constexpr std::string_view kScriptExtension = "*.sql, *.txt, *.csv, *.*";
constexpr std::string_view kAccessFilter =
    "Access Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*|";
constexpr std::string_view kAccessExtension = "*.mdb, *.*";

// How a field moves between its control and the dialog.
enum class Exchange {
    Text,      // an edit's or a label's text
    Check,     // a check box: 1 checked, 0 clear
    Radio,     // the radio group: the checked button's position, -1 for none
    ComboText, // a combo box's edit field; loading selects the entry it begins
};

// The data exchange, in its order. Each row names its saved setting, whose
// row of settings::kSettings gives the field; the status line is no setting.
struct ExchangeRow {
    int id;
    Exchange kind;
    std::string_view setting;
};

constexpr std::array<ExchangeRow, 10> kExchange = {{
    {MainDialogIds::IdServerName, Exchange::Text, "ServerName"},
    {MainDialogIds::IdDatabaseName, Exchange::Text, "DatabaseName"},
    {MainDialogIds::IdFileName, Exchange::Text, "FileName"},
    {MainDialogIds::IdAccessDbName, Exchange::Text, "AccessDbName"},
    {MainDialogIds::IdUsername, Exchange::Text, "Username"},
    {MainDialogIds::IdPassword, Exchange::Text, "Password"},
    {MainDialogIds::IdAuthType, Exchange::Check, "AuthType"},
    {MainDialogIds::IdAccess, Exchange::Radio, "DbType"},
    {MainDialogIds::IdStatus, Exchange::Text, {}},
    {MainDialogIds::IdDsnBox, Exchange::ComboText, "DsnName"},
}};

// The radio group "Select database": a button's position is the DbType it stands for.
constexpr int kFirstRadio = MainDialogIds::IdAccess;
constexpr int kLastRadio = MainDialogIds::IdSqlServer;

// The position of a setting in settings::kSettings, or -1. An index rather
// than a pointer, so that the check below is a constant expression for every
// compiler set-up (a sanitizer build will not compare an address with null at
// compile time).
constexpr int SettingIndex(std::string_view name) {
    for (std::size_t i = 0; i < settings::kSettings.size(); ++i) {
        if (settings::kSettings[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const settings::Setting* FindSetting(std::string_view name) {
    const int index = SettingIndex(name);
    return index < 0 ? nullptr : &settings::kSettings[static_cast<std::size_t>(index)];
}

// Every row names a saved setting of its own type (a text for an edit or a
// combo box, a number for a check box or the radio group); only the status
// line names none. A misspelt name or a wrong type does not compile.
constexpr bool ExchangeRowsMatchTheSettings() {
    for (const ExchangeRow& row : kExchange) {
        const bool text = row.kind == Exchange::Text || row.kind == Exchange::ComboText;
        if (row.setting.empty()) {
            if (row.id != MainDialogIds::IdStatus || !text) {
                return false;
            }
            continue;
        }
        const int index = SettingIndex(row.setting);
        if (index < 0 || text != (settings::kSettings[static_cast<std::size_t>(index)].type !=
                                  settings::SettingType::Number)) {
            return false;
        }
    }
    return true;
}
static_assert(ExchangeRowsMatchTheSettings(),
              "a data exchange row names no saved setting, or one of another type");

void ExchangeText(ControlSurface& controls, bool save, int id, std::string& field) {
    if (save) {
        field = controls.GetText(id);
    } else {
        controls.SetText(id, field);
    }
}

void ExchangeCheck(ControlSurface& controls, bool save, int id, std::int32_t& field) {
    if (save) {
        field = controls.IsChecked(id) ? 1 : 0;
    } else {
        controls.SetChecked(id, field != 0);
    }
}

void ExchangeRadio(ControlSurface& controls, bool save, int firstId, std::int32_t& field) {
    const int count = kLastRadio - kFirstRadio + 1;
    if (save) {
        const int checked = controls.CheckedRadio(firstId, kLastRadio);
        field = checked == 0 ? -1 : checked - firstId;
        return;
    }
    // A value outside the group leaves all of its buttons clear.
    controls.CheckRadio(firstId, kLastRadio, field >= 0 && field < count ? firstId + field : 0);
}

void ExchangeComboText(ControlSurface& controls, bool save, int id, std::string& field) {
    if (save) {
        field = controls.GetText(id);
    } else if (!controls.SelectComboPrefix(id, field)) {
        // A name that begins no entry goes into the edit field as it is.
        controls.SetText(id, field);
    }
}

} // namespace

const std::vector<std::string>& MainDialog::CompanionClasses() {
    static const std::vector<std::string> classes = {"NorvantaMainWnd6",  "NorvantaMainWnd7",
                                                     "NorvantaMainWnd8",  "NorvantaMainWnd9",
                                                     "NorvantaMainWnd10", "NorvantaMainWnd75"};
    return classes;
}

MainDialog::MainDialog(ControlSurface& controls, machinestore::MachineStore& store,
                       machinestore::PasswordProtector& protector,
                       platform::CompanionWindowFinder& finder, script::RunService& runner)
    : controls_(controls), store_(store), protector_(protector), finder_(finder), runner_(runner),
      log_(controls, IdLog) {
    LoadSettings();
}

void MainDialog::UpdateData(bool save) {
    DoDataExchange(save);
}

void MainDialog::DoDataExchange(bool save) {
    for (const ExchangeRow& row : kExchange) {
        const settings::Setting* setting = FindSetting(row.setting);
        switch (row.kind) {
        case Exchange::Text:
            ExchangeText(controls_, save, row.id, setting ? fields_.*setting->text : statusText_);
            break;
        case Exchange::Check:
            ExchangeCheck(controls_, save, row.id, fields_.*setting->number);
            break;
        case Exchange::Radio:
            ExchangeRadio(controls_, save, row.id, fields_.*setting->number);
            break;
        case Exchange::ComboText:
            ExchangeComboText(controls_, save, row.id, fields_.*setting->text);
            break;
        }
    }
}

bool MainDialog::OnInitDialog() {
    UpdateData(false);
    const std::string about = res::LoadString(res::IDS_ABOUTBOX);
    if (!about.empty()) {
        controls_.AddSystemMenuSeparator();
        controls_.AddSystemMenuItem(kIdmAboutBox, about);
    }
    UpdateControlStates();
    return true;
}

void MainDialog::UpdateControlStates() {
    UpdateData(true);
    // A new kind does not compile until it says which controls it enables.
    bool access = false;
    bool dsn = false;
    bool sqlServer = false;
    switch (core::DbTypeFromInt(fields_.DbType)) {
    case core::DbType::Access:
        access = true;
        break;
    case core::DbType::Dsn:
        dsn = true;
        break;
    case core::DbType::SqlServer:
        sqlServer = true;
        break;
    case core::DbType::None:
        break;
    }
    const bool credentials = sqlServer && fields_.AuthType == 0;
    const std::array<std::pair<int, bool>, 7> rules = {{
        {IdAccessDbName, access},
        {IdDsnBox, dsn},
        {IdServerName, sqlServer},
        {IdDatabaseName, sqlServer},
        {IdAuthType, sqlServer},
        {IdUsername, credentials},
        {IdPassword, credentials},
    }};
    for (const auto& [id, enabled] : rules) {
        controls_.Enable(id, enabled);
    }
}

void MainDialog::OnClose() {
    if (running_) {
        runner_.StopRun();
        return;
    }
    UpdateData(true);
    // A password that could not be kept is said before the dialog goes.
    if (const std::string problem = SaveSettings(); !problem.empty()) {
        controls_.ShowMessage(problem);
    }
    // As the OK of any dialog: the controls once more into the fields.
    UpdateData(true);
    controls_.EndDialog(kIdOk);
}

bool MainDialog::OnSysCommand(unsigned command, long) {
    if ((command & 0xFFF0) != kIdmAboutBox) {
        return false;
    }
    if (running_) {
        return true; // no About box in the middle of a run
    }
    controls_.RunModal(kAboutTemplateId);
    return true;
}

void MainDialog::OnRunSql() {
    if (running_) {
        return;
    }
    UpdateData(true);
    if (finder_.FindFirst(CompanionClasses())) {
        controls_.ShowMessage(kRefusal);
        return;
    }
    log_.Clear();
    statusText_ = kRunning;
    UpdateData(false);
    // Before the run, so the cleared log and the status line show while the
    // first statement runs.
    controls_.Repaint();

    bool finished = false;
    try {
        finished = RunWhileServing();
    } catch (const std::exception& e) {
        // Nothing may leave a handler of the dialog. The run stopped where it
        // was: the status line keeps "Running SQL ...", and the error is
        // reported the way the dialog reports anything else.
        controls_.ShowMessage(e.what());
        return;
    }
    statusText_ = finished ? kComplete : kFailed;
    UpdateData(false);
}

bool MainDialog::RunWhileServing() {
    // The run's copy of the password goes once the run is over; the
    // dialog's own field stays, since Close saves it.
    core::RunRequest request = settings::MakeRunRequest(fields_);
    const core::WipeOnExit wipe(request.password);
    struct RunningScope {
        MainDialog& dialog;
        explicit RunningScope(MainDialog& d) : dialog(d) { dialog.running_ = true; }
        ~RunningScope() {
            // What was given since the last serving goes too: nothing given
            // during the run acts after it.
            dialog.controls_.ServeDuringRun();
            dialog.running_ = false;
        }
        RunningScope(const RunningScope&) = delete;
        RunningScope& operator=(const RunningScope&) = delete;
    } running(*this);
    const script::RunHooks hooks{[this] { controls_.Repaint(); },
                                 [this] { controls_.ServeDuringRun(); }};
    return runner_.RunScript(request, log_, hooks);
}

void MainDialog::OnCopyToClipboard() {
    if (running_) {
        return;
    }
    const std::size_t count = controls_.ListLineCount(IdLog);
    if (count == 0) {
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += controls_.ListLine(IdLog, i);
        text += "\r\n";
    }
    if (controls_.SetClipboardText(text)) {
        controls_.ShowMessage(kCopyComplete);
    }
}

void MainDialog::OnLogDoubleClick() {
    if (running_) {
        return;
    }
    if (const auto selected = controls_.SelectedListLine(IdLog)) {
        // The line may be the echo of a statement of a gigabyte: the box
        // shows what its row shows.
        std::string scratch;
        controls_.ShowMessage(ShownLine(controls_.ListLine(IdLog, *selected), scratch));
    }
}

void MainDialog::OnBrowseScript() {
    if (running_) {
        return;
    }
    BrowseForFile(fields_.FileName, IdFileName, kScriptFilter, kScriptExtension);
}

void MainDialog::OnBrowseAccessDb() {
    if (running_) {
        return;
    }
    BrowseForFile(fields_.AccessDbName, IdAccessDbName, kAccessFilter, kAccessExtension);
}

void MainDialog::BrowseForFile(const std::string& initialName, int targetId,
                               std::string_view filterText, std::string_view defaultExtension) {
    FileOpenRequest request;
    request.initialName = initialName;
    request.filterText = filterText;
    request.defaultExtension = defaultExtension;
    if (const auto chosen = controls_.RequestFileOpen(request)) {
        controls_.SetText(targetId, *chosen);
    }
}

void MainDialog::LoadSettings() {
    settings::LoadSettings(store_, protector_, fields_);
}

std::string MainDialog::SaveSettings() {
    return settings::SaveSettings(store_, protector_, fields_);
}

} // namespace dialog
