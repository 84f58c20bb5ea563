// The main dialog's commands over a fake control surface: the Run command
// with its refusal, status texts and request, Close and its save, the copy,
// the double-click, the pickers and the About box.
#include "MainDialogRig.h"

#include <stdexcept>

namespace {

using nrv::test::Dlg;
using nrv::test::kRefusal;
using nrv::test::MainDialog;
using MainDialogTest = nrv::test::MainDialogRig;

// The log and the status are given recognisable old contents first, so that a refused run which
// cleared or rewrote either of them would show up in the comparisons below.
TEST_F(MainDialogTest, CompanionWindowRefusesTheRun) {
    Open();
    controls.lists[Dlg::IdLog] = {"from the last run"};
    controls.SetText(Dlg::IdStatus, "Running SQL ... Complete");
    // This exchange brings the fields level with the controls. The file name is changed after it,
    // so "other.sql" can reach the fields only through an exchange made by OnRunSql itself.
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
    // The refused attempt recorded no request, so a count of one belongs to this second call.
    EXPECT_EQ(run.requests.size(), 1u);
}

// The fake run's body executes inside OnRunSql, which lets the test look at the controls at the
// moment the script would start, and again once the status has its final text.
TEST_F(MainDialogTest, RunClearsTheLogShowsTheStatusAndRepaintsPerStatement) {
    Open();
    controls.lists[Dlg::IdLog] = {"from the last run"};
    std::vector<std::string> seenLog;
    std::string seenStatus;
    // Starts at a value no counter can have, so a body that was not called cannot pass for one
    // that saw no repaint.
    int repaintsBefore = -1;
    run.body = [&](script::OutputLog& log, const std::function<void()>& repaint) {
        seenLog = controls.lists[Dlg::IdLog];
        seenStatus = controls.GetText(Dlg::IdStatus);
        repaintsBefore = controls.repaints;
        for (const char* line : {"SELECT 1", "Complete"}) {
            log.AppendLine(line);
            repaint();
        }
        // Message 109 is the connection error expected as the third log line. No repaint follows
        // it here, which matters for the count below.
        log.AppendMessage(109);
        return true;
    };
    dialog_->OnRunSql();
    EXPECT_TRUE(seenLog.empty());
    EXPECT_EQ(seenStatus, "Running SQL ...");
    // The dialog repaints once before handing over to the run, after the log is cleared and the
    // running text is set.
    EXPECT_EQ(repaintsBefore, 1);
    // One repaint before the body plus one for each of its two lines gives 3; the message and the
    // final status add none.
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

// The run's result picks the ending of the status text: true gives "Complete", false gives
// "Failed". An exception gives neither, since the status is then left at the running text.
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
    // The line logged before the exception stays in the list, and the exception text is shown in
    // the box alone, not added to the log.
    EXPECT_EQ(controls.lists[Dlg::IdLog], std::vector<std::string>{"before"});
}

// All the target texts are filled in at once, so each row shows which control the request draws
// its target from when the others hold text as well.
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
    // The last row uses 0, which is no control in the group: CheckRadio then clears all three
    // buttons, and the request carries kind None with an empty target.
    const std::vector<std::pair<int, std::string>> rows = {
        {Dlg::IdAccess, "/d/shop.mdb"}, {Dlg::IdDsn, "Typed"}, {Dlg::IdSqlServer, "db01"}, {0, ""}};
    for (const auto& [radio, target] : rows) {
        controls.CheckRadio(Dlg::IdAccess, Dlg::IdSqlServer, radio);
        dialog_->OnRunSql();
        const core::RunRequest& r = run.requests.back();
        EXPECT_EQ(r.target, target) << radio;
        // The radio ids follow each other in the order of the kinds, so the distance from IdAccess
        // is the kind's number: 0 for Access, 1 for DSN, 2 for SQL Server.
        EXPECT_EQ(r.kind,
                  radio == 0 ? core::DbType::None : core::DbTypeFromInt(radio - Dlg::IdAccess));
        // The other texts pass as they stand, whatever the kind.
        EXPECT_EQ(r.scriptPath, "/s/run.sql");
        EXPECT_EQ(r.database, "shop");
        EXPECT_EQ(r.user, "sa");
        EXPECT_EQ(r.password, "pw");
        EXPECT_EQ(r.authType, 1);
        // Same value in all four rows: the kind of the credentials does not follow the chosen
        // radio button.
        EXPECT_EQ(r.credentialKind, core::DbType::SqlServer);
        EXPECT_FALSE(r.oneSession);
    }
}

// Server name and password are typed under SQL Server, then the kind is switched to Access. Their
// controls are disabled by the time of the Close, yet their texts must still be saved, as must the
// DSN text edited while its box is disabled.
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
    // Reads the settings back from the store through the protector, so the password is compared
    // after a full round trip, not taken from the dialog's fields.
    const settings::SavedSettings saved = Saved();
    EXPECT_EQ(saved.DbType, 0);
    EXPECT_EQ(saved.AuthType, 0);
    EXPECT_EQ(saved.ServerName, "server-x");
    EXPECT_EQ(saved.Password, "p4ss");
    EXPECT_EQ(saved.DsnName, "Edited");
    // Saved empty, so the next start shows the default.
    EXPECT_EQ(saved.FileName, "NrvSQL.sql");
}

// A password that cannot be protected must not hold up the Close: the dialog reports it, still
// ends with OK, and leaves the password saved earlier in place.
TEST_F(MainDialogTest, ClosingWithAKeyThatCannotServeSaysSoAndKeepsThePassword) {
    Open();
    controls.SetText(Dlg::IdPassword, "first-pw");
    // The first Close has to succeed, because it leaves behind both the key file that is moved
    // below and the password that must survive.
    dialog_->OnClose();
    ASSERT_TRUE(controls.messages.empty());
    const auto keyFile =
        store.MachineFolder() / machinestore::SodiumPasswordProtector::kKeyFileName;
    std::filesystem::rename(keyFile, store.dir / "moved.key");
    // The link leads to the very same key bytes, so what makes the key unusable here is that its
    // path is a symbolic link, not its content.
    std::filesystem::create_symlink(store.dir / "moved.key", keyFile);

    Open();
    controls.SetText(Dlg::IdPassword, "second-pw");
    dialog_->OnClose();
    ASSERT_EQ(controls.messages.size(), 1u);
    EXPECT_NE(controls.messages[0].find("The password was not saved"), std::string::npos)
        << controls.messages[0];
    EXPECT_EQ(controls.endResult, std::optional<int>(Dlg::kIdOk));
    // The real key file goes back before the settings are read, since the first password can only
    // be recovered with the key it was saved under.
    std::filesystem::remove(keyFile);
    std::filesystem::rename(store.dir / "moved.key", keyFile);
    EXPECT_EQ(Saved().Password, "first-pw");
}

// 5 matches none of the three radio buttons, so none is checked. Close reads the empty group back
// as -1, and that replaces the stored 5.
TEST_F(MainDialogTest, NoKindSelectedIsSavedAsMinusOne) {
    StoreDword("DbType", 5);
    Open();
    dialog_->OnClose();
    EXPECT_EQ(Saved().DbType, -1);
}

// An empty log is left alone: the clipboard is not written and no message appears. Otherwise each
// line, the last one too, gets CR LF after it, while a line feed inside a line passes unchanged.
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

    // 411 characters with a line feed in the middle, to show that a long line reaches the box
    // neither shortened, split nor altered.
    const std::string wide = std::string(402, 'w') + "\n<detail>";
    controls.lists[Dlg::IdLog] = {"first", wide};
    dialog_->OnLogDoubleClick();
    EXPECT_TRUE(controls.messages.empty()) << "nothing selected";
    // The index counts from zero, so 1 is the wide line.
    controls.selectedLine = 1;
    dialog_->OnLogDoubleClick();
    EXPECT_EQ(controls.messages, std::vector<std::string>{wide});
}

TEST_F(MainDialogTest, PickersStartFromTheFieldAndWriteIntoTheEdit) {
    Open();
    // Typed but not yet exchanged: not the picker's initial name.
    controls.SetText(Dlg::IdFileName, "typed-not-exchanged.sql");
    // Used up in order by the three browse calls: the first script picker is cancelled, the second
    // returns a script, and the Access picker gets the last one.
    controls.fileOpenAnswers = {std::nullopt, std::string("/srv/chosen.sql"),
                                std::string("/srv/chosen.mdb")};
    dialog_->OnBrowseScript();
    EXPECT_EQ(controls.GetText(Dlg::IdFileName), "typed-not-exchanged.sql") << "cancelled";
    dialog_->OnBrowseScript();
    EXPECT_EQ(controls.GetText(Dlg::IdFileName), "/srv/chosen.sql");
    EXPECT_EQ(dialog_->Fields().FileName, "NrvSQL.sql") << "the field follows at the next exchange";

    // The default kind is DSN, so the Access edit is disabled. The picker writes into it all the
    // same.
    ASSERT_FALSE(controls.IsEnabled(Dlg::IdAccessDbName));
    dialog_->OnBrowseAccessDb();
    EXPECT_EQ(controls.GetText(Dlg::IdAccessDbName), "/srv/chosen.mdb");

    ASSERT_EQ(controls.fileOpenRequests.size(), 3u);
    // Request 0 is the cancelled one. Request 1 still starts from "NrvSQL.sql" although the edit
    // held another text, because the pickers read the field.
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

    // Close exchanges the controls into the fields before saving, which is how the picked path
    // gets into the store.
    dialog_->OnClose();
    EXPECT_EQ(Saved().AccessDbName, "/srv/chosen.mdb");
}

// The menu command is 16, so with 0x3 added it arrives as 19 and must still be recognised. A Close
// command returns false and opens nothing.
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

namespace {

// The run body serves the dialog in the middle of OnRunSql, so the commands below arrive nested
// inside the run that is still under way.
TEST_F(MainDialogTest, DuringARunOnlyCloseActsAndItStopsTheRunLeavingTheDialogOpen) {
    Open();
    // An answer is waiting, so a picker that opened during the run would be visible in the
    // recorded requests and in the edit.
    controls.fileOpenAnswers = {std::string("/picked.sql")};
    // The user, while the run is served: every command once, Close last.
    controls.onServe = [&] {
        controls.onServe = nullptr;
        controls.selectedLine = 0;
        dialog_->OnRunSql();
        dialog_->OnCopyToClipboard();
        dialog_->OnLogDoubleClick();
        // The About command still counts as handled and returns true, although no box opens while
        // the run is under way.
        EXPECT_TRUE(dialog_->OnSysCommand(MainDialog::kIdmAboutBox, 0));
        EXPECT_FALSE(dialog_->OnSysCommand(MainDialog::kScClose, 0));
        dialog_->OnBrowseScript();
        dialog_->OnClose();
    };
    run.body = [&](script::OutputLog& log, const std::function<void()>&) {
        log.AppendLine("SELECT 1");
        EXPECT_TRUE(dialog_->Running());
        run.current->serve();
        log.AppendLine("Run stopped: interrupted from the dialog");
        // The fake's StopRun merely counts, so the body turns that count into its result: one stop
        // gives false, hence the status "Failed" below.
        return run.stops == 0;
    };
    dialog_->OnRunSql();

    EXPECT_EQ(run.requests.size(), 1u);
    EXPECT_EQ(run.stops, 1);
    EXPECT_FALSE(dialog_->Running());
    EXPECT_TRUE(controls.messages.empty());
    EXPECT_FALSE(controls.clipboard);
    EXPECT_TRUE(controls.modalTemplates.empty());
    EXPECT_TRUE(controls.fileOpenRequests.empty());
    EXPECT_EQ(controls.GetText(Dlg::IdStatus), "Running SQL ... Failed");
    EXPECT_FALSE(controls.endResult) << "a Close during a run leaves the dialog open";
    EXPECT_FALSE(store.Document()) << "and saves nothing";
    // Once more after the run: what came since the last serving is dropped too.
    EXPECT_EQ(controls.servings, 2);

    // After the run, Close is what it always is.
    dialog_->OnClose();
    EXPECT_EQ(controls.endResult, MainDialog::kIdOk);
    EXPECT_TRUE(store.Document());
    // Still one: a Close after the run ends the dialog without asking the run to stop again.
    EXPECT_EQ(run.stops, 1);
}

} // namespace
