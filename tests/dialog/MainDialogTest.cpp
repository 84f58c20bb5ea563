// The main dialog's logic over a fake control surface and a store in a
// temporary folder: start-up, every row of the enabling rules, and the data
// exchange of every field and kind in both directions.
#include "MainDialogRig.h"

#include <set>
#include <tuple>

namespace {

using nrv::test::Dlg;
using nrv::test::kTargetControls;
using MainDialogTest = nrv::test::MainDialogRig;

// The store is empty here, so what the controls show comes from the default settings alone. DSN is
// the default kind, which is why its box is the one target control left enabled.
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
    // The fake joins the command number and the item text with a space, so 16 is the About
    // command.
    EXPECT_EQ(controls.systemMenu, (std::vector<std::string>{"-", "16 &About NrvSqlDivevi..."}));
    EXPECT_FALSE(store.Document()) << "nothing is saved before the dialog closes";
}

// One case of the enabling rules. The enabled ids must be listed in the order of kTargetControls,
// because EnabledTargets walks that list and the vectors are compared element by element.
struct RuleRow {
    const char* name;
    int radio; // 0: no button checked
    bool ntAuthentication;
    std::vector<int> enabled;
};

// The authentication check box makes a difference for SQL Server alone, where clearing it adds
// user name and password. With no kind chosen, all seven target controls are disabled.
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
    // One dialog serves all rows, so each row starts from the state the previous one left.
    // Controls therefore have to be switched off again as well as on.
    Open();
    for (const RuleRow& row : rows) {
        Choose(row.radio, row.ntAuthentication);
        EXPECT_EQ(EnabledTargets(), row.enabled) << row.name;
        // The field holds the button's distance from IdAccess, so SQL Server gives 2, and an empty
        // group gives -1. Choose triggers this exchange through UpdateControlStates.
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
    // The texts were typed after the first Choose, so it is this second one that carries them into
    // the fields. It reads the server controls although it also disables them.
    Choose(Dlg::IdAccess, false);
    EXPECT_FALSE(controls.IsEnabled(Dlg::IdServerName));
    EXPECT_EQ(controls.GetText(Dlg::IdServerName), "server-x");
    EXPECT_EQ(dialog_->Fields().ServerName, "server-x");
    EXPECT_EQ(dialog_->Fields().Password, "p4ss");
}

// Values are saved through the same store and protector the dialog loads from, and each differs
// from its default where a default is shown, so a field left unloaded would be noticed.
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
    // Has to come before Open, since the dialog loads its settings while it starts.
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
    // No combo entry begins with "MyDsn", so the name appears in the edit field as it was stored.
    EXPECT_EQ(controls.GetText(Dlg::IdDsnBox), "MyDsn");
}

// The opposite direction to loading: UpdateData(true) copies the controls into the fields without
// saving anything, so the values are checked on the dialog and not in the store.
TEST_F(MainDialogTest, SavingReadsEveryControlIntoItsField) {
    Open();
    controls.SetText(Dlg::IdServerName, "srv");
    controls.SetText(Dlg::IdDatabaseName, "db");
    controls.SetText(Dlg::IdFileName, "a.sql");
    controls.SetText(Dlg::IdAccessDbName, "b.mdb");
    controls.SetText(Dlg::IdUsername, "u");
    controls.SetText(Dlg::IdPassword, "p");
    controls.SetText(Dlg::IdDsnBox, "typed, in no list");
    // The status text is exchanged as well, but it is read through StatusText and is no part of
    // the saved settings.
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

// Stored kinds 0 to 2 check the matching button. Anything else, from -1 and the first value past
// the end, 3, up to 77, checks none and comes back as -1.
TEST_F(MainDialogTest, TargetKindAsARadioGroup) {
    const struct {
        std::int32_t stored;
        int checked;
        std::int32_t field;
    } rows[] = {{0, Dlg::IdAccess, 0}, {1, Dlg::IdDsn, 1}, {2, Dlg::IdSqlServer, 2},
                {-1, 0, -1},           {3, 0, -1},         {77, 0, -1}};
    for (const auto& row : rows) {
        StoreDword("DbType", row.stored);
        // Each Open builds a new dialog over the same controls, so the button checked by the row
        // before is still set. After the row with 2, the row with -1 passes only if loading clears
        // the group.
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

// Any non-zero value checks the box, and reading the box back yields just 0 or 1, so a stored 5 or
// -1 becomes 1 in the field.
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

// The stored name is the prefix and the list entry the longer text. "NORV" begins all three
// entries and takes the first, "Norvanta9"; "Norvanta7x" is longer than any entry, so it matches
// none and stays as typed.
TEST_F(MainDialogTest, DsnNameSelectsTheFirstEntryItBegins) {
    for (const auto& [stored, shown] :
         std::vector<std::pair<std::string, std::string>>{{"norvanta8", "Norvanta8"},
                                                          {"NORV", "Norvanta9"},
                                                          {"Norvanta7x", "Norvanta7x"},
                                                          {"MyDsn", "MyDsn"}}) {
        StoreString("DsnName", stored);
        Open();
        EXPECT_EQ(controls.GetText(Dlg::IdDsnBox), shown) << stored;
        // The field takes over the spelling of the entry found, so a stored "norvanta8" is
        // "Norvanta8" from here on.
        EXPECT_EQ(dialog_->Fields().DsnName, shown) << stored;
    }
}

} // namespace
