// The main dialog under the offscreen platform, driven through its controls:
// what only the Qt face shows (the template's layout, focus, mnemonics, the
// keyboard, every way of closing, the pickers, the menu, the About box) and
// one wiring test per handler. The rules themselves are tested once, in the
// logic's own suite (tests/dialog).
#include "GuiTestSupport.h"
#include "app/CAboutDlg.h"
#include "app/DialogTemplate.h"
#include "app/LogView.h"
#include "app/MessageBox.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using app::CNrvSqlDiveviDlg;
using app::MessageBox;
using Dlg = CNrvSqlDiveviDlg;

namespace {

const QString kUnableToConnect =
    QStringLiteral("Unable to connect to the database you specified, please check your settings");

// The controls that the enabling rules switch.
const QList<int> kTargetControls = {Dlg::IdAccessDbName, Dlg::IdDsnBox,   Dlg::IdServerName,
                                    Dlg::IdDatabaseName, Dlg::IdAuthType, Dlg::IdUsername,
                                    Dlg::IdPassword};

// The ids come back in the order of kTargetControls, so a list to compare with must keep that
// order too.
QList<int> EnabledTargets(Dlg& d) {
    QList<int> enabled;
    for (int id : kTargetControls) {
        if (d.Control(id)->isEnabled()) {
            enabled.append(id);
        }
    }
    return enabled;
}

// A click on the indicator, where every check box and radio button takes one.
void Click(QAbstractButton* button) {
    // The default click point is the centre, which on a radio button or check box wider than its
    // text can lie outside the part that reacts.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QStringList LogLines(Dlg& d) {
    QStringList lines;
    for (std::size_t i = 0; i < d.LogLines().LineCount(); ++i) {
        lines.append(QString::fromStdString(std::string(d.LogLines().Line(i))));
    }
    return lines;
}

// Records the status line's text each time it is painted.
class PaintWatch : public QObject {
public:
    // The filter sees a paint event before the label handles it, so the text noted is the one
    // about to be drawn. Returning false from eventFilter lets the label paint as usual.
    explicit PaintWatch(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            texts.append(label_->text());
        }
        return false;
    }
    QStringList texts;

private:
    // Not owned: the label must outlive the use of this pointer. In runOutcomes the watch is
    // declared after the rig and so goes first.
    QLabel* label_;
};

// What an editor that trims trailing whitespace on save leaves of a text.
QByteArray TrimmedLines(const QByteArray& text) {
    // Splitting keeps the empty piece after a final line feed, so joining restores it: "4\t\n"
    // becomes "4\n". A line of nothing but tabs and blanks becomes empty.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        while (line.endsWith(' ') || line.endsWith('\t')) {
            line.chop(1);
        }
    }
    return lines.join('\n');
}

// Every child widget of `window` by class, name, place and text, in creation order.
QStringList Layout(const QWidget& window) {
    // Only direct children count, so the line edit inside a combo box gets no row of its own. A
    // widget without a text property gives an empty last column. The text is filled in last, so
    // that a per cent sign with a digit in it is not taken for a place marker.
    QStringList rows;
    for (const QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = w->geometry();
        rows.append(QStringLiteral("%1 %2 %3,%4 %5x%6 %7")
                        .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                        .arg(g.x())
                        .arg(g.y())
                        .arg(g.width())
                        .arg(g.height())
                        .arg(w->property("text").toString()));
    }
    return rows;
}

// Puts `folder` before the program's resources where the dialogs' templates
// are looked up, for as long as it lives.
class TemplatesFrom {
public:
    // The given folder is searched first and the built-in resources second, so a folder with one
    // table replaces just that one. before_ is read through prefix_, which therefore has to stay
    // declared ahead of it.
    explicit TemplatesFrom(const std::filesystem::path& folder)
        : prefix_(QLatin1String(app::DialogTemplate::kSearchPrefix)),
          before_(QDir::searchPaths(prefix_)) {
        QDir::setSearchPaths(prefix_,
                             {QString::fromStdString(folder.string()), QStringLiteral(":/res")});
    }
    // Runs on an exception and on the early return of a failed check as well, so the next test
    // finds the search path as it was.
    ~TemplatesFrom() { QDir::setSearchPaths(prefix_, before_); }
    TemplatesFrom(const TemplatesFrom&) = delete;
    TemplatesFrom& operator=(const TemplatesFrom&) = delete;

private:
    QString prefix_;
    QStringList before_;
};

} // namespace

// Qt Test calls the private slots by name: initTestCase once at the start, cleanup after each test
// function and each data row, and a slot ending in _data to supply the rows of its namesake. Most
// tests open a dialog of their own through a DialogRig, act on its widgets and then compare
// widgets, logic fields and saved settings. The temporary folder and its data sources are shared
// by all of them, so a script run here must bear being repeated.
class DialogTest : public QObject {
    Q_OBJECT

    nrv::test::TempDir work_{"nrvdlg"};
    // Path of a script that several rows run against the same database file; its IF NOT EXISTS
    // keeps the second run from failing.
    std::string okScript_;

    // Points the dialog at an existing data source and a script.
    void AimAtDsn(Dlg& d, const QString& dsn, const std::string& script) {
        // The kind is chosen first, as in use: the click is what enables the DSN box. The name
        // goes in as typed text, so it need not be among the list's entries.
        Click(d.Control<QRadioButton>(Dlg::IdDsn));
        d.Control<QComboBox>(Dlg::IdDsnBox)->setEditText(dsn);
        d.Control<QLineEdit>(Dlg::IdFileName)->setText(QString::fromStdString(script));
    }

private slots:
    // Registers the data sources before a test opens a dialog. TypedOnly is deliberately a name
    // that the DSN box does not list, which one row of runOutcomes depends on.
    void initTestCase() {
        nrv::test::OdbcSandbox::Instance().SetSqliteDsn("NrvDialogTest", work_ / "dialog.sqlite");
        nrv::test::OdbcSandbox::Instance().SetSqliteDsn("TypedOnly", work_ / "typed.sqlite");
        okScript_ =
            work_.WriteFile("ok.sql", "CREATE TABLE IF NOT EXISTS t (id INT);\nSELECT id FROM t;\n")
                .string();
    }

    // Also runs after a failed test, which may have stopped between preparing an answer and
    // collecting the texts. Clearing both keeps them from showing up in the next test.
    void cleanup() {
        MessageBox::ForgetNextAnswer();
        MessageBox::TakeAnsweredTexts();
    }

    void firstStartShowsTheDefaults() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        QCOMPARE(d.windowTitle(), QStringLiteral("Norvane SQL Divevi"));
        // DejaVu Sans Condensed 8 pt has the base units 6 x 13 of the template's font.
        QCOMPARE(d.size(), QSize(608, 449));
        // With base units of 6 x 13 a horizontal dialog unit is 6 / 4 = 1.5 pixels and a vertical
        // one 13 / 8 = 1.625. The log's x of 36 is thus 24 units, and its y of 271 is 167 units,
        // 271.375 before rounding. A different font would shift these numbers.
        QCOMPARE(d.Control(Dlg::IdLog)->geometry(), QRect(36, 271, 539, 125));
        QVERIFY(!d.windowIcon().isNull());

        // The template's list entries; the values the logic starts with reach
        // the widgets (its own suite holds them all).
        auto* dsn = d.Control<QComboBox>(Dlg::IdDsnBox);
        QCOMPARE(dsn->currentText(), QStringLiteral("Norvanta9"));
        QCOMPARE(dsn->count(), 3);
        QCOMPARE(dsn->itemText(1), QStringLiteral("Norvanta8"));
        QCOMPARE(dsn->itemText(2), QStringLiteral("Norvanta7"));
        QVERIFY(d.Control<QRadioButton>(Dlg::IdDsn)->isChecked());
        QCOMPARE(d.Control<QLineEdit>(Dlg::IdFileName)->text(), QStringLiteral("NrvSQL.sql"));
        QCOMPARE(d.Control<QLineEdit>(Dlg::IdPassword)->echoMode(), QLineEdit::Password);
        // None of these is in kTargetControls, so they stay usable whatever kind is selected. The
        // Access browse button is enabled although its edit is not, which
        // accessPickerWritesIntoTheDisabledEdit builds on.
        for (int id : {Dlg::IdFileName, Dlg::IdBrowseScript, Dlg::IdBrowseAccessDb, Dlg::IdAccess,
                       Dlg::IdDsn, Dlg::IdSqlServer, Dlg::IdRunSql, Dlg::IdClose,
                       Dlg::IdCopyToClipboard, Dlg::IdLog}) {
            QVERIFY2(d.Control(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        QCOMPARE(QApplication::focusWidget(), d.Control(Dlg::IdFileName));
        QVERIFY(d.Control<QPushButton>(Dlg::IdRunSql)->isDefault());
    }

    void templatesSurviveAnEditorsTrim() {
        // A row whose last column is empty reads the same with its trailing tab or without.
        const std::string head = "dialog\tT\t10\t10\tDejaVu Sans Condensed\t8\n";
        // The first row has eight columns with an empty last one, the second just seven. Both must
        // parse to one control with text "G" and no settings, and neither may leak anything into
        // the dialog's own settings.
        for (const std::string row :
             {"-\tgroupbox\tG\t1\t2\t3\t4\t", "-\tgroupbox\tG\t1\t2\t3\t4"}) {
            const auto t = app::DialogTemplate::Parse(0, head + row + "\n", "test");
            QCOMPARE(t.controls.size(), std::size_t(1));
            QCOMPARE(t.controls[0].text, std::string("G"));
            QVERIFY(t.controls[0].settings.empty());
            QVERIFY(t.settings.empty());
        }

        nrv::test::DialogRig shipped;
        // The layouts to compare with are taken while the search path still leads to the built-in
        // tables, so this has to come before the switch below.
        const QStringList mainLayout = Layout(shipped.Open());
        const QStringList aboutLayout = Layout(app::CAboutDlg(nullptr));
        // Guards the comparison at the end: two empty or nearly empty layouts would be equal as
        // well and prove nothing.
        QVERIFY(mainLayout.size() > 20);

        // Both tables saved through the trim, found before the program's own.
        nrv::test::TempDir folder("nrvtsv");
        for (const char* name : {"dialog100.tsv", "dialog102.tsv"}) {
            QFile table(QStringLiteral(":/res/") + QLatin1String(name));
            QVERIFY(table.open(QIODevice::ReadOnly));
            folder.WriteFile(name, TrimmedLines(table.readAll()).toStdString());
        }
        const QString prefix = QLatin1String(app::DialogTemplate::kSearchPrefix);
        const QStringList before = QDir::searchPaths(prefix);
        // Lookup goes through the folders in order, so the trimmed copies win over the built-in
        // tables of the same names.
        QDir::setSearchPaths(
            prefix, {QString::fromStdString(folder.Path().string()), QStringLiteral(":/res")});
        // Without this check a lookup that still found the built-in table would compare that table
        // with itself and pass.
        QVERIFY(QFileInfo(prefix + ":dialog102.tsv")
                    .absoluteFilePath()
                    .startsWith(QString::fromStdString(folder.Path().string())));
        QStringList trimmedMain;
        QStringList trimmedAbout;
        // A table that is refused shows as an exception from opening a dialog. It is caught here
        // so that the search path can be put back before QFAIL leaves the function.
        try {
            nrv::test::DialogRig rig;
            trimmedMain = Layout(rig.Open());
            trimmedAbout = Layout(app::CAboutDlg(nullptr));
        } catch (const std::exception& e) {
            QDir::setSearchPaths(prefix, before);
            QFAIL(e.what());
        }
        // Put back ahead of the comparisons, because a failing QCOMPARE returns at once.
        QDir::setSearchPaths(prefix, before);
        QCOMPARE(trimmedMain, mainLayout);
        QCOMPARE(trimmedAbout, aboutLayout);
    }

    // What the logic asks of a control the template does not have, or has
    // of another kind, is refused as the logic's own fake refuses it.
    void aControlTheTemplateLacksIsRefused() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        const int none = 4242;
        // The calls share one open dialog, so the checks after the loop can notice a change made
        // before a refusal. CheckRadio gets a range whose last id is a line edit, so the range is
        // no pure group of radio buttons.
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"GetText", [&] { d.GetText(none); }},
            {"SetText", [&] { d.SetText(none, "x"); }},
            {"IsChecked", [&] { d.IsChecked(none); }},
            {"IsChecked on an edit", [&] { d.IsChecked(Dlg::IdFileName); }},
            {"SetChecked", [&] { d.SetChecked(none, true); }},
            {"CheckRadio", [&] { d.CheckRadio(Dlg::IdAccess, Dlg::IdAccessDbName, Dlg::IdDsn); }},
            {"Enable", [&] { d.Enable(none, false); }},
            {"SelectComboPrefix on an edit", [&] { d.SelectComboPrefix(Dlg::IdFileName, "N"); }},
            {"AppendListLine on the status", [&] { d.AppendListLine(Dlg::IdStatus, "x"); }},
            {"ListLineCount", [&] { d.ListLineCount(none); }},
        };
        // An exception of another type fails the test just as no exception does.
        for (const auto& [name, call] : calls) {
            QVERIFY_THROWS_EXCEPTION(std::logic_error, call());
        }
        // Nothing was changed on the way.
        QVERIFY(d.Control<QRadioButton>(Dlg::IdDsn)->isChecked());
        QVERIFY(d.Control(Dlg::IdFileName)->isEnabled());
    }

    // A template that has lost one of the ids the logic uses does not make a
    // dialog that quietly leaves that control out: one the start-up fills
    // in, and a button nothing touches before it is clicked.
    void aTemplateWithoutAControlOfTheIdsIsRefused_data() {
        QTest::addColumn<int>("id");
        // Column values are matched by their exact type, hence the casts to int here and in the
        // other tables.
        QTest::newRow("Username") << int(Dlg::IdUsername);
        QTest::newRow("browse for the script") << int(Dlg::IdBrowseScript);
    }

    void aTemplateWithoutAControlOfTheIdsIsRefused() {
        QFETCH(int, id);
        QFile shipped(QStringLiteral(":/res/dialog102.tsv"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QByteArrayList rows = shipped.readAll().split('\n');
        // The tab belongs to the key: without it an id would also match longer ones that start
        // with the same digits, as 1 does with 1000.
        const QByteArray key = QByteArray::number(id) + '\t';
        const auto removed = std::remove_if(
            rows.begin(), rows.end(), [&](const QByteArray& row) { return row.startsWith(key); });
        // Exactly one row has to go. With none removed the template would be complete and the test
        // would look for a refusal that has no cause.
        QCOMPARE(rows.end() - removed, 1);
        rows.erase(removed, rows.end());
        nrv::test::TempDir folder("nrvtsv");
        folder.WriteFile("dialog102.tsv", rows.join('\n').toStdString());

        // Only table 102 lies in the folder; any other template still comes from the built-in
        // resources.
        TemplatesFrom templates(folder.Path());
        // Stays empty when the dialog opens without complaint, so the comparison below then fails
        // and shows the message that was expected.
        QString refusal;
        try {
            nrv::test::DialogRig rig;
            rig.Open();
        } catch (const std::logic_error& e) {
            refusal = QString::fromUtf8(e.what());
        }
        QCOMPARE(refusal, "template 102 has no control " + QString::number(id));
    }

    void tabOrderIsTemplateOrder() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        QList<int> order;
        // The focus chain is a ring, so the walk starts at the script edit and ends when it comes
        // round to it again.
        QWidget* w = d.Control(Dlg::IdFileName);
        do {
            // The chain also holds widgets that Tab skips and inner ones such as a combo box's
            // line edit. The focus policy sorts out the former and the "ctl" name the latter;
            // "ctl1007" is then read as 1007.
            if ((w->focusPolicy() & Qt::TabFocus) && w->objectName().startsWith(u"ctl")) {
                order.append(w->objectName().mid(3).toInt());
            }
            w = w->nextInFocusChain();
        } while (w != d.Control(Dlg::IdFileName));
        // The radio buttons have no tab stop; the labels take no focus.
        const QList<int> expected = {1000, 1007, 1006, 1008, 1012, 1013, 1014,
                                     1015, 1016, 1002, 1,    1029, 1030, 2};
        QCOMPARE(order, expected);
    }

    // Each radio button and the NT check box are wired to the enabling rules,
    // one click each; the rules' full table is the logic's.
    void targetClicksUpdateTheControlStates() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        const QList<int> server = {Dlg::IdServerName, Dlg::IdDatabaseName, Dlg::IdAuthType};
        // The clicks build on one another, so their order matters. The NT check box starts out
        // checked: choosing SQL Server alone leaves the user name and password disabled, and the
        // one click that clears the box enables them.
        const QList<std::pair<int, QList<int>>> clicks = {
            {Dlg::IdSqlServer, server},
            {Dlg::IdAuthType, server + QList<int>{Dlg::IdUsername, Dlg::IdPassword}},
            {Dlg::IdAccess, {Dlg::IdAccessDbName}},
            {Dlg::IdDsn, {Dlg::IdDsnBox}},
        };
        for (const auto& [id, enabled] : clicks) {
            Click(d.Control<QAbstractButton>(id));
            QVERIFY2(EnabledTargets(d) == enabled, qPrintable(QString::number(id)));
        }
        // The box was cleared two clicks earlier, and going on to Access and DSN must not set the
        // field again.
        QCOMPARE(d.Fields().AuthType, 0);
    }

    void storedKindOutsideTheGroupChecksNoButton() {
        nrv::test::DialogRig rig;
        // 5 stands for no button of the group. The dialog has to show that as nothing checked and
        // report it as -1, not fall back to the DSN default.
        rig.StoreDword("DbType", 5);
        Dlg& d = rig.Open();
        // An exclusive group of Qt's would keep its last checked button.
        for (int id : {Dlg::IdAccess, Dlg::IdDsn, Dlg::IdSqlServer}) {
            QVERIFY(!d.Control<QRadioButton>(id)->isChecked());
        }
        QCOMPARE(d.Fields().DbType, -1);
        // The group is exclusive again afterwards.
        Click(d.Control<QRadioButton>(Dlg::IdAccess));
        // Checking a second button has to release the first, which happens only if the group's
        // exclusivity was switched on again after the start.
        Click(d.Control<QRadioButton>(Dlg::IdDsn));
        QVERIFY(!d.Control<QRadioButton>(Dlg::IdAccess)->isChecked());
    }

    // The combo box's own search: the logic decides when to ask (its suite
    // holds the stored names), the face how an entry is found.
    void comboSelectsTheFirstEntryThePrefixBegins_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("shown");
        QTest::newRow("another case") << "norvanta8" << true << "Norvanta8";
        QTest::newRow("prefix of all three") << "NORV" << true << "Norvanta9";
        QTest::newRow("longer than any entry") << "Norvanta7x" << false << "typed";
        QTest::newRow("no entry") << "MyDsn" << false << "typed";
    }

    void comboSelectsTheFirstEntryThePrefixBegins() {
        QFETCH(QString, prefix);
        QFETCH(bool, found);
        QFETCH(QString, shown);
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        auto* combo = d.Control<QComboBox>(Dlg::IdDsnBox);
        // Entry 2, Norvanta7, is current while the edit reads "typed". A miss must therefore keep
        // "typed", and the prefix NORV must lead to entry 0, although entry 2 begins with it too.
        combo->setCurrentIndex(2);
        combo->setEditText("typed");
        QCOMPARE(d.SelectComboPrefix(Dlg::IdDsnBox, prefix.toStdString()), found);
        // Checked twice: on the widget, and through GetText, which is how the logic reads the box.
        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(QString::fromStdString(d.GetText(Dlg::IdDsnBox)), shown);
    }

    void typingIntoTheDsnBoxStopsAtItsVisibleWidth() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        QLineEdit* edit = d.Control<QComboBox>(Dlg::IdDsnBox)->lineEdit();
        edit->clear();
        // Typed key by key, since the limit concerns typing. How many letters fit depends on the
        // font, so the test sets bounds: more than 10 shows that the box takes text, fewer than
        // 200 that it stopped, and the measured width that all of it is visible.
        QTest::keyClicks(edit, QString(200, u'W'));
        const QString typed = edit->text();
        QVERIFY(typed.size() > 10);
        QVERIFY(typed.size() < 200);
        QVERIFY(edit->fontMetrics().horizontalAdvance(typed) < edit->width());
    }

    void closePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("Close button") << "button";
        QTest::newRow("close request") << "close";
        QTest::newRow("Alt+F4") << "altf4";
        QTest::newRow("menu Close") << "menu";
    }

    void closePaths() {
        QFETCH(QString, path);
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        // Both values differ from the defaults, DSN and NrvSQL.sql, so the saved settings checked
        // below can only come from this dialog's state.
        Click(d.Control<QRadioButton>(Dlg::IdAccess));
        d.Control<QLineEdit>(Dlg::IdFileName)->setText("/srv/upgrade.sql");

        if (path == "button") {
            QTest::mouseClick(d.Control(Dlg::IdClose), Qt::LeftButton);
        } else if (path == "close") {
            QVERIFY(d.close());
        } else if (path == "altf4") {
            // The test sends just the key event, with no window manager to turn it into a close
            // request, so the dialog has to act on the key itself.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::AltModifier);
        } else {
            // Close is the first action of the menu; aboutBoxFromTheMenu checks the two that
            // follow it.
            const QList<QAction*> actions = d.SystemMenu()->actions();
            actions.front()->trigger();
        }
        QVERIFY(!d.isVisible());
        // Every path has to end alike: hidden, accepted and with the settings saved. A dialog that
        // was merely rejected would fail here.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const settings::SavedSettings saved = rig.Saved();
        QCOMPARE(saved.DbType, 0);
        QCOMPARE(saved.FileName, std::string("/srv/upgrade.sql"));
    }

    void escapeCopiesTheLogAndLeavesTheDialogOpen_data() {
        QTest::addColumn<int>("focus");
        QTest::newRow("script edit") << int(Dlg::IdFileName);
        QTest::newRow("DSN box") << int(Dlg::IdDsnBox);
        QTest::newRow("log") << int(Dlg::IdLog);
        QTest::newRow("Run SQL") << int(Dlg::IdRunSql);
    }

    void escapeCopiesTheLogAndLeavesTheDialogOpen() {
        QFETCH(int, focus);
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        d.Control(focus)->setFocus();
        QGuiApplication::clipboard()->setText("before");

        // The first Escape leaves this answer unused, because an empty log brings no message and
        // does not touch the clipboard. The second Escape, with two lines in the log, is the one
        // that takes it.
        MessageBox::SetNextAnswer(MessageBox::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{});
        QCOMPARE(nrv::test::ClipboardText(), QStringLiteral("before"));

        d.Log().AppendLine("a");
        d.Log().AppendLine("b");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{"Copy complete"});
        // Each line ends in CR LF, the last one included.
        QCOMPARE(nrv::test::ClipboardText(), QStringLiteral("a\r\nb\r\n"));
        QVERIFY(d.isVisible());
        QVERIFY(!rig.store.Document()); // nothing was saved
    }

    void enterRunsTheScript_data() {
        QTest::addColumn<int>("focus");
        // 0 is no control: the test then leaves the focus where the start put it and also keeps
        // the default target and script.
        QTest::newRow("right after start") << 0;
        QTest::newRow("script edit") << int(Dlg::IdFileName);
        QTest::newRow("DSN box") << int(Dlg::IdDsnBox);
        QTest::newRow("log") << int(Dlg::IdLog);
        QTest::newRow("radio button") << int(Dlg::IdDsn);
    }

    void enterRunsTheScript() {
        QFETCH(int, focus);
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        if (focus != 0) {
            AimAtDsn(d, "NrvDialogTest", okScript_);
            d.Control(focus)->setFocus();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Right after start the run goes to the default data source, which does not exist.
        QCOMPARE(QString::fromStdString(d.StatusText()),
                 focus == 0 ? QStringLiteral("Running SQL ... Failed")
                            : QStringLiteral("Running SQL ... Complete"));
        // An editable combo box of Qt's by default adds its text to the list when Enter is pressed
        // in it. The count must still be the template's three.
        QCOMPARE(d.Control<QComboBox>(Dlg::IdDsnBox)->count(), 3);
    }

    void enterOnAPushButtonClicksThatButton() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        d.Log().AppendLine("line");
        d.Control(Dlg::IdCopyToClipboard)->setFocus();
        MessageBox::SetNextAnswer(MessageBox::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{"Copy complete"});
        // Run SQL is the dialog's default button, so an Enter that went past the focused button
        // would have started a run and left a status text.
        QCOMPARE(d.StatusText(), std::string());

        d.Control(Dlg::IdClose)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!d.isVisible());
        // Enter on Close goes the full closing way, so a settings document now exists.
        QVERIFY(rig.store.Document());
    }

    void labelMnemonicsPassTheFocusOn_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<char>("key");
        QTest::addColumn<int>("focus");
        QTest::newRow("SQL File") << int(Dlg::IdDsn) << 'S' << int(Dlg::IdFileName);
        QTest::newRow("Username") << int(Dlg::IdSqlServer) << 'U' << int(Dlg::IdUsername);
        QTest::newRow("Password") << int(Dlg::IdSqlServer) << 'W' << int(Dlg::IdPassword);
    }

    void labelMnemonicsPassTheFocusOn() {
        QFETCH(int, radio);
        QFETCH(char, key);
        QFETCH(int, focus);
        nrv::test::DialogRig rig;
        // With 0 stored the NT check box starts cleared, so choosing SQL Server enables the user
        // name and password. A label's mnemonic could not move the focus to a disabled edit.
        rig.StoreDword("AuthType", 0);
        Dlg& d = rig.Open();
        Click(d.Control<QRadioButton>(radio));
        // The focus is parked on the log first, so that finding it on the expected edit proves
        // that it moved.
        d.Control(Dlg::IdLog)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), d.Control(focus));
    }

    void buttonMnemonicClicksTheButton() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
        // Qt answers a button's mnemonic with an animated click that takes effect a moment later,
        // so the state has to be waited for.
        QTRY_VERIFY(d.Control<QRadioButton>(Dlg::IdAccess)->isChecked());
        QTRY_COMPARE(EnabledTargets(d), QList<int>{Dlg::IdAccessDbName});
    }

    void runOutcomes_data() {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lastLine");
        // A failing statement does not fail the run: the status still says Complete, and the log
        // ends with a line of twelve blanks. Only a target that cannot be reached gives Failed and
        // the connection message as the last line.
        QTest::newRow("failing statements") << "NrvDialogTest"
                                            << "SELEC 1;\nCREATE TABLE IF NOT EXISTS u (id INT);\n"
                                            << "Running SQL ... Complete" << QString(12, u' ');
        QTest::newRow("unreachable target") << "NoSuchDsn"
                                            << "SELECT 1;\n"
                                            << "Running SQL ... Failed" << kUnableToConnect;
        QTest::newRow("typed name not in the list")
            << "TypedOnly"
            << "SELECT 1;\n"
            << "Running SQL ... Complete" << QString(12, u' ');
    }

    void runOutcomes() {
        QFETCH(QString, dsn);
        QFETCH(QString, script);
        QFETCH(QString, status);
        QFETCH(QString, lastLine);
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        AimAtDsn(d, dsn, work_.WriteFile("run.sql", script.toStdString()).string());
        // Stands for what an earlier run left in the log; starting a new run has to clear it.
        d.Log().AppendLine("from an earlier run");
        // Installed after the dialog has opened and before the click, so the paints it notes
        // belong to the run.
        PaintWatch watch(d.Control<QLabel>(Dlg::IdStatus));

        QTest::mouseClick(d.Control(Dlg::IdRunSql), Qt::LeftButton);
        QCOMPARE(d.Control<QLabel>(Dlg::IdStatus)->text(), status);
        const QStringList lines = LogLines(d);
        QVERIFY(!lines.contains("from an earlier run"));
        QCOMPARE(lines.back(), lastLine);
        // Rows differ in whether error lines appear: the misspelt statement and the unknown data
        // source each log at least one, while the plain SELECT against TypedOnly logs none.
        QCOMPARE(lines.filter(QRegularExpression("^Error : ")).isEmpty(), dsn == "TypedOnly");
        // While the statements ran, the status line was painted with the running text.
        QVERIFY(watch.texts.contains("Running SQL ..."));
        // Running a script does not save the settings; closing does.
        QVERIFY(!rig.store.Document());
    }

    // The run's engine cannot start, ends without a result, or reports an
    // error it did not handle. The stand-in engine behaves as the script's
    // file name says.
    void runInAFailingEngine_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("messages");
        // Nothing in this class creates a file of that name in the temporary folder, so starting
        // it fails for certain.
        const QString missing = QString::fromStdString((work_ / "no-such-engine").string());
        const QString fake = NRV_FAKE_ENGINE_PATH;
        QTest::newRow("cannot start")
            << missing << "ok.sql"
            << QStringList{"Unable to start " + missing + ": No such file or directory"}
            << "Running SQL ... Failed" << QStringList{};
        QTest::newRow("dies") << fake << "exits"
                              << QStringList{"before", "The engine " + fake +
                                                           " ended before the run was over: it "
                                                           "exited with status 3"}
                              << "Running SQL ... Failed" << QStringList{};
        // As an error that leaves a run in this process: the message, and the
        // status line keeps its running text.
        QTest::newRow("throws") << fake << "throws" << QStringList{"before"} << "Running SQL ..."
                                << QStringList{"the run broke\non two lines"};
    }

    void runInAFailingEngine() {
        QFETCH(QString, engine);
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        QFETCH(QString, status);
        QFETCH(QStringList, messages);
        nrv::test::DialogRig rig;
        rig.enginePath = engine.toStdString();
        Dlg& d = rig.Open();
        AimAtDsn(d, "NrvDialogTest", (work_ / script.toStdString()).string());
        // An answer is prepared only for the row that expects a message. The comparison at the end
        // also catches a message in the other rows, where the expected list is empty.
        if (!messages.isEmpty()) {
            MessageBox::SetNextAnswer(MessageBox::Ok);
        }
        QTest::mouseClick(d.Control(Dlg::IdRunSql), Qt::LeftButton);
        QCOMPARE(LogLines(d), lines);
        QCOMPARE(d.Control<QLabel>(Dlg::IdStatus)->text(), status);
        QCOMPARE(MessageBox::TakeAnsweredTexts(), messages);
    }

    void noKindSelectedFindsNoDataSource() {
        nrv::test::DialogRig rig;
        rig.StoreDword("DbType", -1);
        Dlg& d = rig.Open();
        QTest::mouseClick(d.Control(Dlg::IdRunSql), Qt::LeftButton);
        // The whole log is compared, not just its end: unlike a run against an unknown data
        // source, this one logs no error line before the message.
        QCOMPARE(LogLines(d), QStringList{kUnableToConnect});
        QCOMPARE(d.Control<QLabel>(Dlg::IdStatus)->text(),
                 QStringLiteral("Running SQL ... Failed"));
    }

    void accessPickerWritesIntoTheDisabledEdit() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        auto* edit = d.Control<QLineEdit>(Dlg::IdAccessDbName);
        // DSN is the kind selected at the start, so the Access edit is disabled. The browse button
        // must work all the same and write the chosen path into it.
        QVERIFY(!edit->isEnabled());
        const QString chosen = QString::fromStdString((work_ / "chosen.mdb").string());
        QStringList filters;
        QString initial;
        // Registered before the click, because the click returns only once the picker has closed.
        // What the picker shows goes into locals and is checked afterwards: a failing check inside
        // the lambda would leave just the lambda.
        auto answered = nrv::test::AnswerNextModal<QFileDialog>([&](QFileDialog* picker) {
            filters = picker->nameFilters();
            initial = picker->selectedFiles().value(0);
            // As typed: selectFile leaves the name field alone once it has the focus.
            picker->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
            // QFileDialog makes accept protected, while QDialog has it public, hence the call
            // through the base class.
            static_cast<QDialog*>(picker)->accept();
        });
        QTest::mouseClick(d.Control(Dlg::IdBrowseAccessDb), Qt::LeftButton);
        QVERIFY(*answered);
        QCOMPARE(filters, (QStringList{"Access Database Files (*.mdb)", "All Files (*.*)"}));
        QVERIFY2(initial.endsWith("/Norvanta.mdb"), qPrintable(initial));
        QCOMPARE(edit->text(), chosen);
        // The chosen path sits only in the edit so far; the logic's field keeps the old name.
        // OnClose below takes the edit's text over and saves it.
        QCOMPARE(d.Fields().AccessDbName, std::string("Norvanta.mdb"));
        d.OnClose();
        QCOMPARE(QString::fromStdString(rig.Saved().AccessDbName), chosen);
    }

    void allFilesListsNamesWithoutADot() {
        nrv::test::TempDir folder("nrvpick");
        // A name without a dot is the point here: taken literally, the pattern *.* asks for a dot
        // and would hide this file, while the user expects All Files to list it.
        folder.WriteFile("upgrade", "");
        folder.WriteFile("norvanta.mdb", "");
        nrv::test::DialogRig rig;
        // A full path as the stored name makes the picker open in this folder, which holds just
        // the two files.
        rig.StoreString("AccessDbName", (folder / "norvanta.mdb").string());
        Dlg& d = rig.Open();
        QStringList underFirst;
        QStringList underAll;
        auto answered = nrv::test::AnswerNextModal<QFileDialog>([&](QFileDialog* picker) {
            // The object names are those of Qt's own file dialog; a native one would have no such
            // children to find.
            auto* list = picker->findChild<QAbstractItemView*>("listView");
            // The dialog's file model fills in the background and changes with the filter, so the
            // names are read afresh on each call. Sorting makes the result independent of the
            // view's order.
            auto shown = [list] {
                QStringList names;
                for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i) {
                    names.append(list->model()->index(i, 0, list->rootIndex()).data().toString());
                }
                names.sort();
                return names;
            };
            (void)QTest::qWaitFor([&] { return !shown().isEmpty(); }, 5000);
            underFirst = shown();
            // The user picks the second entry of the file type box.
            QTest::keyClick(picker->findChild<QComboBox*>("fileTypeCombo"), Qt::Key_Down);
            (void)QTest::qWaitFor([&] { return shown().size() == 2; }, 5000);
            // The waits above may run out without a word, since their results are dropped. The
            // comparisons after the click then fail on the incomplete lists.
            underAll = shown();
            picker->reject();
        });
        QTest::mouseClick(d.Control(Dlg::IdBrowseAccessDb), Qt::LeftButton);
        QVERIFY(*answered);
        QCOMPARE(underFirst, QStringList{"norvanta.mdb"});
        QCOMPARE(underAll, (QStringList{"norvanta.mdb", "upgrade"}));
    }

    void scriptPickerStartsFromTheFieldAndNeedsAnExistingFolder() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        auto* edit = d.Control<QLineEdit>(Dlg::IdFileName);
        // Typed into the widget but not yet taken over by the logic. The picker is expected to
        // start from the logic's field, still NrvSQL.sql, and not from this text.
        edit->setText("typed-not-exchanged.sql");
        QStringList filters;
        QString initial;
        bool openAfterMissingFolder = false;
        QStringList messages;
        auto answered = nrv::test::AnswerNextModal<QFileDialog>([&](QFileDialog* picker) {
            filters = picker->nameFilters();
            initial = picker->selectedFiles().value(0);
            picker->findChild<QLineEdit*>("fileNameEdit")->setText("/no-such-folder-nrv/x.sql");
            // Accepting a path in a missing folder brings up a message while the picker is open,
            // so its answer has to be ready before accept is called.
            MessageBox::SetNextAnswer(MessageBox::Ok);
            static_cast<QDialog*>(picker)->accept();
            // Noted before the picker is rejected: a refused path has to leave it open for another
            // try.
            openAfterMissingFolder = picker->isVisible();
            messages = MessageBox::TakeAnsweredTexts();
            picker->reject();
        });
        QTest::mouseClick(d.Control(Dlg::IdBrowseScript), Qt::LeftButton);
        QVERIFY(*answered);
        QCOMPARE(filters, (QStringList{"Sql Files (*.sql)", "Text Files (*.txt)",
                                       "CSV Files (*.csv)", "All Files (*.*)"}));
        QVERIFY2(initial.endsWith("/NrvSQL.sql"), qPrintable(initial));
        QVERIFY(openAfterMissingFolder);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains("/no-such-folder-nrv"));
        // The picker was cancelled in the end, so the edit keeps what was typed.
        QCOMPARE(edit->text(), QStringLiteral("typed-not-exchanged.sql"));
    }

    void menuOpensOnAltSpaceAndOnRightClick() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
        QTRY_VERIFY(d.SystemMenu()->isVisible());
        // Closed again so that the right-click below has to open the menu itself.
        d.SystemMenu()->hide();

        // A right-click on the dialog itself (not in an edit) runs the menu modally.
        bool shown = false;
        // The right-click blocks in the menu's own event loop. This timer fires inside that loop,
        // notes that the menu is the active popup, and hides it, which ends the loop and lets the
        // test go on.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activePopupWidget() == d.SystemMenu();
            d.SystemMenu()->hide();
        });
        // Through the window, as the window system delivers it, so that Qt
        // makes a context-menu request of the press.
        QTest::mouseClick(d.windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY(shown);
        QVERIFY(d.isVisible());
    }

    void aboutBoxFromTheMenu() {
        nrv::test::DialogRig rig;
        Dlg& d = rig.Open();
        const QList<QAction*> actions = d.SystemMenu()->actions();
        // Close, the separator and the About entry, in this order.
        QCOMPARE(actions.size(), 3);
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("&About NrvSqlDivevi..."));

        // The box is opened twice from the same action, once left by Escape and once by its
        // button, so the second pass also shows that it can be opened again.
        for (const bool byEscape : {true, false}) {
            QString title;
            QStringList texts;
            bool iconShown = false;
            int result = -1;
            auto answered = nrv::test::AnswerNextModal<app::CAboutDlg>([&](app::CAboutDlg* about) {
                title = about->windowTitle();
                for (auto* label : about->findChildren<QLabel*>()) {
                    texts.append(label->text());
                    // One label with a picture is enough; the others hold text only, so the flag
                    // is kept once it is set.
                    iconShown = iconShown || !label->pixmap().isNull();
                }
                if (byEscape) {
                    QTest::keyClick(about, Qt::Key_Escape);
                } else {
                    QTest::mouseClick(about->findChild<QPushButton*>("ctl1"), Qt::LeftButton);
                }
                // Read inside the handler, while the box certainly still exists; its lifetime
                // after closing is up to the code that opened it.
                result = about->result();
            });
            actions[2]->trigger();
            QVERIFY(*answered);
            QCOMPARE(title, QStringLiteral("About Daltrove"));
            QVERIFY(texts.contains("Norvane SQL Divevi Version " NRV_VERSION));
            QVERIFY(iconShown);
            // Escape has to count as a rejection and the button as an acceptance, and the main
            // dialog must stay open after either.
            QCOMPARE(result, byEscape ? int(QDialog::Rejected) : int(QDialog::Accepted));
            QVERIFY(d.isVisible());
        }
    }
};

#include "DialogTest.moc"
// The class is declared in this source file alone, so the test runner gets its object through this
// function. The object has no parent and belongs to the caller.
QObject* NewDialogTest() {
    return new DialogTest;
}
