// The main dialog's logic over a fake control surface and a store in a
// temporary folder: start-up, every row of the enabling rules, the data
// exchange of every field and kind in both directions, the Run command with
// its refusal and status texts, Close and its save, the copy, the
// double-click, the pickers and the About box.
#include "dialog/MainDialog.h"

#include "FakeControlSurface.h"
#include "dialog/RunService.h"
#include "platform/CompanionWindowFinder.h"
#include "settings/CRegUtils.h"
#include "support/TempStore.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using dialog::MainDialog;
using Dlg = dialog::MainDialogIds;
using nrv::test::FakeControlSurface;

const std::string kRefusal = "Please close all instances of Norvane before running SQL";

// The controls that the enabling rules switch.
const std::vector<int> kTargetControls = {Dlg::IdAccessDbName, Dlg::IdDsnBox,   Dlg::IdServerName,
                                          Dlg::IdDatabaseName, Dlg::IdAuthType, Dlg::IdUsername,
                                          Dlg::IdPassword};

class FakeFinder : public platform::CompanionWindowFinder {
public:
    std::optional<std::string> FindFirst(const std::vector<std::string>& classNames) override {
        asked = classNames;
        for (const auto& name : classNames) {
            if (name == present) {
                return name;
            }
        }
        return std::nullopt;
    }
    std::string present;
    std::vector<std::string> asked;
};

// A run that does what the test says, and records what it was given.
class FakeRun : public dialog::RunService {
public:
    bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                   const std::function<void()>& repaint) override {
        requests.push_back(request);
        return body ? body(log, repaint) : true;
    }
    std::function<bool(script::OutputLog&, const std::function<void()>&)> body;
    std::vector<core::RunRequest> requests;
};

class MainDialogTest : public ::testing::Test {
protected:
    MainDialog& Open() {
        dialog_ = std::make_unique<MainDialog>(controls, store.store, store.protector, finder, run);
        EXPECT_TRUE(dialog_->OnInitDialog());
        return *dialog_;
    }

    void StoreDword(const char* name, std::int32_t value) {
        settings::CRegUtils::WriteDword(store.store, settings::kSettingsKeyPath, name, value);
    }
    void StoreString(const char* name, const std::string& value) {
        settings::CRegUtils::WriteString(store.store, settings::kSettingsKeyPath, name, value);
    }
    settings::SavedSettings Saved() {
        settings::SavedSettings saved;
        settings::LoadSettings(store.store, store.protector, saved);
        return saved;
    }

    std::vector<int> EnabledTargets() const {
        std::vector<int> enabled;
        for (int id : kTargetControls) {
            if (controls.IsEnabled(id)) {
                enabled.push_back(id);
            }
        }
        return enabled;
    }

    // A click on a radio button or the check box, as the face reports it.
    void Choose(int radio, bool ntAuthentication) {
        controls.CheckRadio(Dlg::IdAccess, Dlg::IdSqlServer, radio);
        controls.SetChecked(Dlg::IdAuthType, ntAuthentication);
        dialog_->UpdateControlStates();
    }

    nrv::test::TempStore store;
    FakeControlSurface controls;
    FakeFinder finder;
    FakeRun run;
    std::unique_ptr<MainDialog> dialog_;
};

TEST_F(MainDialogTest, FirstStartShowsTheDefaults) {
    Open();
    EXPECT_EQ(controls.GetText(Dlg::IdFileName), "NrvSQL.sql");
    EXPECT_EQ(controls.GetText(Dlg::IdAccessDbName), "Norvanta.mdb");
    EXPECT_EQ(controls.GetText(Dlg::IdDsnBox), "Norvanta9");
    EXPECT_EQ(controls.CheckedRadio(Dlg::IdAccess, Dlg::IdSqlServer), Dlg::IdDsn);
    EXPECT_TRUE(controls.IsChecked(Dlg::IdAuthType));
    for (int id : {Dlg::IdServerName, Dlg::IdDatabaseName, Dlg::IdUsername, Dlg::IdPassword,
                   Dlg::IdStatus}) {
        EXPECT_EQ(controls.GetText(id), "") << id;
    }
    EXPECT_EQ(EnabledTargets(), std::vector<int>{Dlg::IdDsnBox});
    // No control but the seven target controls is ever enabled or disabled.
    EXPECT_EQ(controls.EnableCalls(),
              std::set<int>(kTargetControls.begin(), kTargetControls.end()));
    EXPECT_EQ(controls.systemMenu, (std::vector<std::string>{"-", "16 &About NrvSqlDivevi..."}));
    EXPECT_FALSE(store.Document()) << "nothing is saved before the dialog closes";
}

struct RuleRow {
    const char* name;
    int radio; // 0: no button checked
    bool ntAuthentication;
    std::vector<int> enabled;
};

TEST_F(MainDialogTest, EnablingRulesForEveryKindAndAuthentication) {
    const std::vector<RuleRow> rows = {
        {"Access, NT", Dlg::IdAccess, true, {Dlg::IdAccessDbName}},
        {"Access, user", Dlg::IdAccess, false, {Dlg::IdAccessDbName}},
        {"DSN, NT", Dlg::IdDsn, true, {Dlg::IdDsnBox}},
        {"DSN, user", Dlg::IdDsn, false, {Dlg::IdDsnBox}},
        {"SQL Server, NT",
         Dlg::IdSqlServer,
         true,
         {Dlg::IdServerName, Dlg::IdDatabaseName, Dlg::IdAuthType}},
        {"SQL Server, user",
         Dlg::IdSqlServer,
         false,
         {Dlg::IdServerName, Dlg::IdDatabaseName, Dlg::IdAuthType, Dlg::IdUsername,
          Dlg::IdPassword}},
        {"no kind, NT", 0, true, {}},
        {"no kind, user", 0, false, {}},
    };
    Open();
    for (const RuleRow& row : rows) {
        Choose(row.radio, row.ntAuthentication);
        EXPECT_EQ(EnabledTargets(), row.enabled) << row.name;
        EXPECT_EQ(dialog_->Fields().DbType, row.radio == 0 ? -1 : row.radio - Dlg::IdAccess)
            << row.name;
        EXPECT_EQ(dialog_->Fields().AuthType, row.ntAuthentication ? 1 : 0) << row.name;
    }
    EXPECT_EQ(controls.EnableCalls(),
              std::set<int>(kTargetControls.begin(), kTargetControls.end()));
}

TEST_F(MainDialogTest, SwitchingTheKindKeepsTheTextsOfDisabledControls) {
    Open();
    Choose(Dlg::IdSqlServer, false);
    controls.SetText(Dlg::IdServerName, "server-x");
    controls.SetText(Dlg::IdPassword, "p4ss");
    Choose(Dlg::IdAccess, false);
    EXPECT_FALSE(controls.IsEnabled(Dlg::IdServerName));
    EXPECT_EQ(controls.GetText(Dlg::IdServerName), "server-x");
    EXPECT_EQ(dialog_->Fields().ServerName, "server-x");
    EXPECT_EQ(dialog_->Fields().Password, "p4ss");
}

TEST_F(MainDialogTest, LoadingPutsEveryFieldIntoItsControl) {
    settings::SavedSettings s;
    s.ServerName = "db01\\SQLEXPRESS";
    s.DatabaseName = "Norvanta";
    s.FileName = "/srv/upgrade 9.sql";
    s.AccessDbName = "/srv/old.mdb";
    s.Username = "sa";
    s.Password = "Pw-7731";
    s.AuthType = 0;
    s.DbType = 2;
    s.DsnName = "MyDsn";
    settings::SaveSettings(store.store, store.protector, s);
    Open();
    EXPECT_EQ(controls.GetText(Dlg::IdServerName), s.ServerName);
    EXPECT_EQ(controls.GetText(Dlg::IdDatabaseName), s.DatabaseName);
    EXPECT_EQ(controls.GetText(Dlg::IdFileName), s.FileName);
    EXPECT_EQ(controls.GetText(Dlg::IdAccessDbName), s.AccessDbName);
    EXPECT_EQ(controls.GetText(Dlg::IdUsername), s.Username);
    EXPECT_EQ(controls.GetText(Dlg::IdPassword), s.Password);
    EXPECT_FALSE(controls.IsChecked(Dlg::IdAuthType));
    EXPECT_EQ(controls.CheckedRadio(Dlg::IdAccess, Dlg::IdSqlServer), Dlg::IdSqlServer);
    EXPECT_EQ(controls.GetText(Dlg::IdDsnBox), "MyDsn");
}

TEST_F(MainDialogTest, SavingReadsEveryControlIntoItsField) {
    Open();
    controls.SetText(Dlg::IdServerName, "srv");
    controls.SetText(Dlg::IdDatabaseName, "db");
    controls.SetText(Dlg::IdFileName, "a.sql");
    controls.SetText(Dlg::IdAccessDbName, "b.mdb");
    controls.SetText(Dlg::IdUsername, "u");
    controls.SetText(Dlg::IdPassword, "p");
    controls.SetText(Dlg::IdDsnBox, "typed, in no list");
    controls.SetText(Dlg::IdStatus, "a status");
    controls.SetChecked(Dlg::IdAuthType, false);
    controls.CheckRadio(Dlg::IdAccess, Dlg::IdSqlServer, Dlg::IdAccess);
    dialog_->UpdateData(true);
    const settings::SavedSettings& f = dialog_->Fields();
    EXPECT_EQ(f.ServerName, "srv");
    EXPECT_EQ(f.DatabaseName, "db");
    EXPECT_EQ(f.FileName, "a.sql");
    EXPECT_EQ(f.AccessDbName, "b.mdb");
    EXPECT_EQ(f.Username, "u");
    EXPECT_EQ(f.Password, "p");
    EXPECT_EQ(f.DsnName, "typed, in no list");
    EXPECT_EQ(f.AuthType, 0);
    EXPECT_EQ(f.DbType, 0);
    EXPECT_EQ(dialog_->StatusText(), "a status");
}

TEST_F(MainDialogTest, TargetKindAsARadioGroup) {
    const struct {
        std::int32_t stored;
        int checked;
        std::int32_t field;
    } rows[] = {{0, Dlg::IdAccess, 0}, {1, Dlg::IdDsn, 1}, {2, Dlg::IdSqlServer, 2},
                {-1, 0, -1},           {3, 0, -1},         {77, 0, -1}};
    for (const auto& row : rows) {
        StoreDword("DbType", row.stored);
        Open();
        EXPECT_EQ(controls.CheckedRadio(Dlg::IdAccess, Dlg::IdSqlServer), row.checked)
            << row.stored;
        // The initialisation read the group back.
        EXPECT_EQ(dialog_->Fields().DbType, row.field) << row.stored;
        if (row.checked == 0) {
            EXPECT_EQ(EnabledTargets(), std::vector<int>{}) << row.stored;
        }
    }
}

TEST_F(MainDialogTest, NtAuthenticationAsACheckBox) {
    for (const auto& [stored, shown, field] :
         std::vector<std::tuple<std::int32_t, bool, std::int32_t>>{
             {0, false, 0}, {1, true, 1}, {5, true, 1}, {-1, true, 1}}) {
        StoreDword("AuthType", stored);
        Open();
        EXPECT_EQ(controls.IsChecked(Dlg::IdAuthType), shown) << stored;
        EXPECT_EQ(dialog_->Fields().AuthType, field) << stored;
    }
}

TEST_F(MainDialogTest, DsnNameSelectsTheFirstEntryItBegins) {
    for (const auto& [stored, shown] :
         std::vector<std::pair<std::string, std::string>>{{"norvanta8", "Norvanta8"},
                                                          {"NORV", "Norvanta9"},
                                                          {"Norvanta7x", "Norvanta7x"},
                                                          {"MyDsn", "MyDsn"}}) {
        StoreString("DsnName", stored);
        Open();
        EXPECT_EQ(controls.GetText(Dlg::IdDsnBox), shown) << stored;
        EXPECT_EQ(dialog_->Fields().DsnName, shown) << stored;
    }
}

TEST_F(MainDialogTest, CompanionWindowRefusesTheRun) {
    Open();
    controls.lists[Dlg::IdLog] = {"from the last run"};
    controls.SetText(Dlg::IdStatus, "Running SQL ... Complete");
    dialog_->UpdateData(true);
    controls.SetText(Dlg::IdFileName, "other.sql");
    finder.present = "NorvantaMainWnd75";
    dialog_->OnRunSql();
    EXPECT_EQ(finder.asked, MainDialog::CompanionClasses());
    EXPECT_EQ(controls.messages, std::vector<std::string>{kRefusal});
    EXPECT_TRUE(run.requests.empty());
    EXPECT_EQ(controls.lists[Dlg::IdLog], std::vector<std::string>{"from the last run"});
    EXPECT_EQ(controls.GetText(Dlg::IdStatus), "Running SQL ... Complete");
    EXPECT_EQ(controls.repaints, 0);
    // The controls were read before the check.
    EXPECT_EQ(dialog_->Fields().FileName, "other.sql");

    // A class of the same prefix with another number is no companion.
    finder.present = "NorvantaMainWnd750";
    dialog_->OnRunSql();
    EXPECT_EQ(run.requests.size(), 1u);
}

TEST_F(MainDialogTest, RunClearsTheLogShowsTheStatusAndRepaintsPerStatement) {
    Open();
    controls.lists[Dlg::IdLog] = {"from the last run"};
    std::vector<std::string> seenLog;
    std::string seenStatus;
    int repaintsBefore = -1;
    run.body = [&](script::OutputLog& log, const std::function<void()>& repaint) {
        seenLog = controls.lists[Dlg::IdLog];
        seenStatus = controls.GetText(Dlg::IdStatus);
        repaintsBefore = controls.repaints;
        for (const char* line : {"SELECT 1", "Complete"}) {
            log.AppendLine(line);
            repaint();
        }
        log.AppendMessage(109);
        return true;
    };
    dialog_->OnRunSql();
    EXPECT_TRUE(seenLog.empty());
    EXPECT_EQ(seenStatus, "Running SQL ...");
    EXPECT_EQ(repaintsBefore, 1);
    EXPECT_EQ(controls.repaints, 3);
    EXPECT_EQ(controls.lists[Dlg::IdLog],
              (std::vector<std::string>{
                  "SELECT 1", "Complete",
                  "Unable to connect to the database you specified, please check your settings"}));
    EXPECT_EQ(controls.GetText(Dlg::IdStatus), "Running SQL ... Complete");
    EXPECT_EQ(dialog_->StatusText(), "Running SQL ... Complete");
    EXPECT_TRUE(controls.messages.empty());
    EXPECT_FALSE(store.Document()) << "a run saves nothing";
}

TEST_F(MainDialogTest, StatusTextsOfTheRunsOutcomes) {
    Open();
    run.body = [](script::OutputLog&, const std::function<void()>&) { return false; };
    dialog_->OnRunSql();
    EXPECT_EQ(controls.GetText(Dlg::IdStatus), "Running SQL ... Failed");

    // An error no line could report: its text in a box, the running text stays.
    run.body = [](script::OutputLog& log, const std::function<void()>&) -> bool {
        log.AppendLine("before");
        throw std::runtime_error("the run broke\non two lines");
    };
    dialog_->OnRunSql();
    EXPECT_EQ(controls.messages, std::vector<std::string>{"the run broke\non two lines"});
    EXPECT_EQ(controls.GetText(Dlg::IdStatus), "Running SQL ...");
    EXPECT_EQ(controls.lists[Dlg::IdLog], std::vector<std::string>{"before"});
}

TEST_F(MainDialogTest, RunRequestTakesTheTargetByKind) {
    Open();
    controls.SetText(Dlg::IdFileName, "/s/run.sql");
    controls.SetText(Dlg::IdAccessDbName, "/d/shop.mdb");
    controls.SetText(Dlg::IdDsnBox, "Typed");
    controls.SetText(Dlg::IdServerName, "db01");
    controls.SetText(Dlg::IdDatabaseName, "shop");
    controls.SetText(Dlg::IdUsername, "sa");
    controls.SetText(Dlg::IdPassword, "pw");
    controls.SetChecked(Dlg::IdAuthType, true);
    const std::vector<std::pair<int, std::string>> rows = {
        {Dlg::IdAccess, "/d/shop.mdb"}, {Dlg::IdDsn, "Typed"}, {Dlg::IdSqlServer, "db01"}, {0, ""}};
    for (const auto& [radio, target] : rows) {
        controls.CheckRadio(Dlg::IdAccess, Dlg::IdSqlServer, radio);
        dialog_->OnRunSql();
        const core::RunRequest& r = run.requests.back();
        EXPECT_EQ(r.target, target) << radio;
        EXPECT_EQ(r.kind,
                  radio == 0 ? core::DbType::None : core::DbTypeFromInt(radio - Dlg::IdAccess));
        // The other texts pass as they stand, whatever the kind.
        EXPECT_EQ(r.scriptPath, "/s/run.sql");
        EXPECT_EQ(r.database, "shop");
        EXPECT_EQ(r.user, "sa");
        EXPECT_EQ(r.password, "pw");
        EXPECT_EQ(r.authType, 1);
        EXPECT_EQ(r.credentialKind, core::DbType::SqlServer);
        EXPECT_FALSE(r.oneSession);
    }
}

TEST_F(MainDialogTest, CloseSavesWhatTheControlsShowAndEndsWithOk) {
    Open();
    Choose(Dlg::IdSqlServer, false);
    controls.SetText(Dlg::IdServerName, "server-x");
    controls.SetText(Dlg::IdPassword, "p4ss");
    controls.SetText(Dlg::IdFileName, "");
    Choose(Dlg::IdAccess, false);
    controls.SetText(Dlg::IdDsnBox, "Edited");
    dialog_->OnClose();
    EXPECT_EQ(controls.endResult, std::optional<int>(Dlg::kIdOk));
    const settings::SavedSettings saved = Saved();
    EXPECT_EQ(saved.DbType, 0);
    EXPECT_EQ(saved.AuthType, 0);
    EXPECT_EQ(saved.ServerName, "server-x");
    EXPECT_EQ(saved.Password, "p4ss");
    EXPECT_EQ(saved.DsnName, "Edited");
    // Saved empty, so the next start shows the default.
    EXPECT_EQ(saved.FileName, "NrvSQL.sql");
}

TEST_F(MainDialogTest, NoKindSelectedIsSavedAsMinusOne) {
    StoreDword("DbType", 5);
    Open();
    dialog_->OnClose();
    EXPECT_EQ(Saved().DbType, -1);
}

TEST_F(MainDialogTest, CopyPutsEveryLineWithCrLfOnTheClipboard) {
    Open();
    dialog_->OnCopyToClipboard();
    EXPECT_FALSE(controls.clipboard);
    EXPECT_TRUE(controls.messages.empty());

    controls.lists[Dlg::IdLog] = {"a", "b\nwith a line feed"};
    dialog_->OnCopyToClipboard();
    EXPECT_EQ(controls.clipboard, std::optional<std::string>("a\r\nb\nwith a line feed\r\n"));
    EXPECT_EQ(controls.messages, std::vector<std::string>{"Copy complete"});

    // A clipboard that does not take it: no message.
    controls.messages.clear();
    controls.clipboardTakes = false;
    dialog_->OnCopyToClipboard();
    EXPECT_TRUE(controls.messages.empty());
}

TEST_F(MainDialogTest, DoubleClickShowsTheSelectedLineWhole) {
    Open();
    dialog_->OnLogDoubleClick();
    EXPECT_TRUE(controls.messages.empty());

    const std::string wide = std::string(402, 'w') + "\n<detail>";
    controls.lists[Dlg::IdLog] = {"first", wide};
    dialog_->OnLogDoubleClick();
    EXPECT_TRUE(controls.messages.empty()) << "nothing selected";
    controls.selectedLine = 1;
    dialog_->OnLogDoubleClick();
    EXPECT_EQ(controls.messages, std::vector<std::string>{wide});
}

TEST_F(MainDialogTest, PickersStartFromTheFieldAndWriteIntoTheEdit) {
    Open();
    // Typed but not yet exchanged: not the picker's initial name.
    controls.SetText(Dlg::IdFileName, "typed-not-exchanged.sql");
    controls.fileOpenAnswers = {std::nullopt, std::string("/srv/chosen.sql"),
                                std::string("/srv/chosen.mdb")};
    dialog_->OnBrowseScript();
    EXPECT_EQ(controls.GetText(Dlg::IdFileName), "typed-not-exchanged.sql") << "cancelled";
    dialog_->OnBrowseScript();
    EXPECT_EQ(controls.GetText(Dlg::IdFileName), "/srv/chosen.sql");
    EXPECT_EQ(dialog_->Fields().FileName, "NrvSQL.sql") << "the field follows at the next exchange";

    ASSERT_FALSE(controls.IsEnabled(Dlg::IdAccessDbName));
    dialog_->OnBrowseAccessDb();
    EXPECT_EQ(controls.GetText(Dlg::IdAccessDbName), "/srv/chosen.mdb");

    ASSERT_EQ(controls.fileOpenRequests.size(), 3u);
    const dialog::FileOpenRequest& script = controls.fileOpenRequests[1];
    EXPECT_EQ(script.initialName, "NrvSQL.sql");
    EXPECT_EQ(script.filterText, "Sql Files (*.sql)|*.sql|Text Files (*.txt)|*.txt|CSV Files "
                                 "(*.csv)|*.csv|All Files (*.*)|*.*|");
    EXPECT_EQ(script.defaultExtension, "*.sql, *.txt, *.csv, *.*");
    EXPECT_TRUE(script.hideReadOnly);
    EXPECT_TRUE(script.pathMustExist);
    const dialog::FileOpenRequest& access = controls.fileOpenRequests[2];
    EXPECT_EQ(access.initialName, "Norvanta.mdb");
    EXPECT_EQ(access.filterText, "Access Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*|");
    EXPECT_EQ(access.defaultExtension, "*.mdb, *.*");

    dialog_->OnClose();
    EXPECT_EQ(Saved().AccessDbName, "/srv/chosen.mdb");
}

TEST_F(MainDialogTest, AboutItemOpensTheAboutBox) {
    Open();
    EXPECT_TRUE(dialog_->OnSysCommand(Dlg::kIdmAboutBox, 0));
    // The lowest four bits are the platform's own.
    EXPECT_TRUE(dialog_->OnSysCommand(Dlg::kIdmAboutBox | 0x3, 0));
    EXPECT_FALSE(dialog_->OnSysCommand(Dlg::kScClose, 0));
    EXPECT_EQ(controls.modalTemplates,
              (std::vector<int>{Dlg::kAboutTemplateId, Dlg::kAboutTemplateId}));
    EXPECT_FALSE(controls.endResult);
}

} // namespace
