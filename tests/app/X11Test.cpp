// The dialog on a real X server (an Xvfb of the test's own): the
// companion-window check against windows of another client, with and without
// a window manager's frame, a grabbed server, no display at all; the close
// box; the double-click box on the real screen; what the dialog paints
// during a run, the input it drops then and the ways of closing that stop
// the run; and the clipboard read back by another program.
#include "ForeignWindow.h"
#include "GuiTestSupport.h"
#include "XvfbServer.h"
#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/MessageBoxWindow.h"
#include "platform/linux/X11CompanionWindowFinder.h"
#include "support/ChildProgram.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

using app::CNrvSqlDiveviDlg;
using app::MessageBox;
using platform::X11CompanionWindowFinder;

namespace {

// Points at the server object in main, which owns it. It is null until main sets it, before any
// test runs.
nrv::test::XvfbServer* server = nullptr;

// Dereferences the pointer unchecked, so it may be called only once main has started the server.
const std::string& XDisplay() {
    return server->Display();
}

// An X window's WM_CLASS holds two strings, an instance name and a class name. Keeping them apart
// lets a row put a companion's name in the wrong one.
struct WindowSpec {
    std::string instance;
    std::string className;
    bool inFrame;
};

// Runs xdotool on the test's X server: real keys and clicks, as a user gives
// them, to whatever window has the focus or lies under the pointer.
void XDoTool(const std::string& arguments) {
    // The arguments go through the shell unquoted, so callers pass fixed words and numbers.
    // xdotool finds the server through DISPLAY, which main sets. A failure is only printed; the
    // calling test then fails on what it expected the input to do.
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
}

// The rig's dialog shown and active, on the data source `dsn` and `script`.
CNrvSqlDiveviDlg& ActiveDialog(nrv::test::DialogRig& rig, const char* dsn,
                               const std::string& script) {
    CNrvSqlDiveviDlg& d = rig.Open();
    d.Control<QComboBox>(CNrvSqlDiveviDlg::IdDsnBox)->setEditText(dsn);
    d.Control<QLineEdit>(CNrvSqlDiveviDlg::IdFileName)->setText(QString::fromStdString(script));
    d.activateWindow();
    // QVERIFY cannot be used here, because it returns without a value and this function returns a
    // reference. Without an active window the keys sent by xdotool would not reach the dialog.
    if (!QTest::qWaitForWindowActive(&d)) {
        std::fputs("the dialog did not become active\n", stderr);
    }
    // Return typed in this field starts a run, which the input test relies on.
    d.Control(CNrvSqlDiveviDlg::IdFileName)->setFocus();
    return d;
}

} // namespace

// QtTest stores column values in QVariant, so the type must be declared as a metatype before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::vector<WindowSpec>)

class X11Test : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row as well as after each plain test, so answers and texts do not carry
    // over between rows.
    void cleanup() {
        MessageBox::ForgetNextAnswer();
        MessageBox::TakeAnsweredTexts();
    }

    void finderLooksByClassInTableOrder_data() {
        QTest::addColumn<std::vector<WindowSpec>>("windows");
        QTest::addColumn<QString>("found");
        QTest::newRow("NorvantaMainWnd75 alone")
            << std::vector<WindowSpec>{{"norvanta", "NorvantaMainWnd75", false}}
            << "NorvantaMainWnd75";
        QTest::newRow("inside a window manager's frame")
            << std::vector<WindowSpec>{{"norvanta", "NorvantaMainWnd75", true}}
            << "NorvantaMainWnd75";
        // The window with 9 is created first and the framed one with 7 second, yet 7 must be
        // found: the order of CompanionClasses decides, not the order of creation.
        QTest::newRow("table order, not window order")
            << std::vector<WindowSpec>{{"a", "NorvantaMainWnd9", false},
                                       {"b", "NorvantaMainWnd7", true}}
            << "NorvantaMainWnd7";
        // None of these may match: a companion's name with a digit added, with another number or
        // without a number is a different class, so names are compared whole.
        QTest::newRow("same prefix, other numbers")
            << std::vector<WindowSpec>{{"a", "NorvantaMainWnd5", false},
                                       {"b", "NorvantaMainWnd750", false},
                                       {"c", "NorvantaMainWnd", true}}
            << QString();
        QTest::newRow("the name as instance, not class")
            << std::vector<WindowSpec>{{"NorvantaMainWnd75", "Other", false}} << QString();
    }

    void finderLooksByClassInTableOrder() {
        QFETCH(std::vector<WindowSpec>, windows);
        QFETCH(QString, found);
        std::vector<std::unique_ptr<nrv::test::ForeignWindow>> open;
        for (const auto& w : windows) {
            // The vector keeps every window open until the lookup is done; they go away with it,
            // so the next row starts without them.
            open.push_back(std::make_unique<nrv::test::ForeignWindow>(XDisplay(), w.instance,
                                                                      w.className, w.inFrame));
        }
        X11CompanionWindowFinder finder(XDisplay());
        const auto result = finder.FindFirst(CNrvSqlDiveviDlg::CompanionClasses());
        // No match becomes an empty string, which is what the rows without a companion expect.
        QCOMPARE(result ? QString::fromStdString(*result) : QString(), found);
    }

    void grabbedServerCountsAsNothingFound() {
        nrv::test::ForeignWindow companion(XDisplay(), "norvanta", "NorvantaMainWnd75");
        // While one client holds a grab, the server leaves the requests of others unanswered. The
        // limit of 300 ms makes the lookup give up; without one it would wait until the grab
        // ended.
        X11CompanionWindowFinder finder(XDisplay(), std::chrono::milliseconds(300));
        {
            nrv::test::ServerGrab grab(XDisplay());
            QCOMPARE(finder.FindFirst(CNrvSqlDiveviDlg::CompanionClasses()), std::nullopt);
        }
        // The grab ended with the block. The same finder must now see the window, which shows that
        // it was there all along and that a timed-out lookup does not spoil later ones.
        QCOMPARE(finder.FindFirst(CNrvSqlDiveviDlg::CompanionClasses()),
                 std::optional<std::string>("NorvantaMainWnd75"));
    }

    void withoutADisplayThereIsNothingToFind() {
        nrv::test::ForeignWindow companion(XDisplay(), "norvanta", "NorvantaMainWnd75");
        // main has set DISPLAY, so getenv does not return null here.
        const std::string saved = std::getenv("DISPLAY");
        unsetenv("DISPLAY");
        // A finder built without a display name takes it from the environment, so it has to be
        // created while DISPLAY is unset.
        const auto fromEnvironment =
            X11CompanionWindowFinder().FindFirst(CNrvSqlDiveviDlg::CompanionClasses());
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests and their child programs without a display.
        setenv("DISPLAY", saved.c_str(), 1);
        QCOMPARE(fromEnvironment, std::nullopt);
        QCOMPARE(X11CompanionWindowFinder(":4711").FindFirst(CNrvSqlDiveviDlg::CompanionClasses()),
                 std::nullopt);
    }

    void companionWindowRefusesTheRun() {
        // Declared before the rig, which keeps a reference to it: locals are destroyed in reverse
        // order, so the finder outlives the dialog.
        X11CompanionWindowFinder finder(XDisplay());
        nrv::test::DialogRig rig(&finder);
        CNrvSqlDiveviDlg& d = rig.Open();
        auto* status = d.Control<QLabel>(CNrvSqlDiveviDlg::IdStatus);
        {
            // Lives for this block only, so that the second click below meets no companion window.
            // The frame makes the check look beneath a top-level window.
            nrv::test::ForeignWindow companion(XDisplay(), "norvanta", "NorvantaMainWnd75", true);
            MessageBox::SetNextAnswer(MessageBox::Ok);
            QTest::mouseClick(d.Control(CNrvSqlDiveviDlg::IdRunSql), Qt::LeftButton);
            QCOMPARE(MessageBox::TakeAnsweredTexts(),
                     QStringList{"Please close all instances of Norvane before running SQL"});
            // Still empty: the refusal comes before the run writes its first status.
            QCOMPARE(status->text(), QString());
        }
        // Its class merely begins like a companion's, so the run must not be refused.
        nrv::test::ForeignWindow other(XDisplay(), "norvanta", "NorvantaMainWnd750");
        QTest::mouseClick(d.Control(CNrvSqlDiveviDlg::IdRunSql), Qt::LeftButton);
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{});
        // The default data source does not exist here: the run went ahead and stopped early.
        QCOMPARE(status->text(), QStringLiteral("Running SQL ... Failed"));
    }

    void closeBoxSavesTheSettings() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        d.Control<QLineEdit>(CNrvSqlDiveviDlg::IdFileName)->setText("/srv/closed-by-the-box.sql");
        // The request travels through the X server like one from a window manager and reaches the
        // dialog through its event loop, hence the retrying check that follows.
        nrv::test::RequestClose(XDisplay(), static_cast<xcb_window_t>(d.winId()));
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(rig.Saved().FileName, std::string("/srv/closed-by-the-box.sql"));
    }

    void doubleClickBoxShowsTheWholeLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short") << "Complete : 1 row(s) affected" << false;
        // Without a space there is no word boundary to break at, so this row shows whether the box
        // wraps inside a word.
        QTest::newRow("a 402-character word") << QString(402, u'w') << false;
        QString words;
        // Each piece carries the length so far, as in "value0, value8, value16, ", until the text
        // has at least 35840 characters. The numbers make the pieces distinct, so a lost or
        // repeated part would show in the comparison.
        while (words.size() < 35 * 1024) {
            words += QStringLiteral("value%1, ").arg(words.size());
        }
        QTest::newRow("35 KB with spaces") << words << true;
    }

    void doubleClickBoxShowsTheWholeLine() {
        QFETCH(QString, line);
        QFETCH(bool, scrolls);
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        auto* view = d.Control<app::LogView>(CNrvSqlDiveviDlg::IdLog);
        d.Log().AppendLine(line.toStdString());
        d.Log().Flush();

        QString shown;
        QRect box;
        QRect ok;
        // Starts at a value that the checks below reject, so a box that was never measured cannot
        // pass as one without sideways scrolling.
        int sideways = -1;
        int down = -1;
        // Must be set up before the double-click, which does not return while the box is open. The
        // timer fires inside the box's own event loop, and the geometry is copied out there
        // because the window may be gone afterwards.
        auto answered = nrv::test::AnswerNextModal<app::MessageBoxWindow>([&](auto* window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            shown = window->TextArea()->toPlainText();
            box = window->frameGeometry();
            // In screen coordinates, so that it can be compared with the screen's geometry, as the
            // frame of the box is.
            ok = QRect(window->OkButton()->mapToGlobal(QPoint(0, 0)), window->OkButton()->size());
            sideways = window->TextArea()->horizontalScrollBar()->maximum();
            down = window->TextArea()->verticalScrollBar()->maximum();
            QTest::mouseClick(window->OkButton(), Qt::LeftButton);
        });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(*answered);
        QCOMPARE(shown, line);
        const QRect screen = d.screen()->availableGeometry();
        QVERIFY2(screen.contains(box),
                 qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        QVERIFY(screen.contains(ok));
        // Long words wrap: nothing of the text lies beside the box.
        QCOMPARE(sideways, 0);
        // The short rows must fit without a vertical bar, while the 35 KB text must need one.
        QCOMPARE(down > 0, scrolls);
    }

    // A window of another program covers part of the dialog and goes away
    // while a run is between two statements: the repaint after the next
    // statement paints that part again, although the run takes no input.
    void areaUncoveredDuringARunIsRepainted() {
        nrv::test::TempDir work("nrvexpose");
        // The base name for a handshake through files: ".paused" appears when the run has reached
        // its pause, and ".go" lets it continue.
        const std::string script = (work / "pauses").string();
        nrv::test::DialogRig rig;
        rig.enginePath = NRV_FAKE_ENGINE_PATH;
        CNrvSqlDiveviDlg& d = rig.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.Control<QLineEdit>(CNrvSqlDiveviDlg::IdFileName)->setText(QString::fromStdString(script));

        // On the group box, which nothing of the run changes.
        const QPoint corner = d.mapToGlobal(QPoint(40, 30));
        const QRect area(corner, QSize(240, 80));
        // A strong magenta that the dialog is not expected to use. qRgb sets the alpha byte as
        // well, so comparisons mask it off: 0xFFFF00FF becomes 0xFF00FF.
        constexpr QRgb kCover = qRgb(255, 0, 255);
        nrv::test::CoverWindow cover(XDisplay(), area.x(), area.y(), area.width(), area.height(),
                                     kCover & 0xFFFFFF);
        // Turns the event loop so that the dialog handles whatever the covering brings before the
        // run begins.
        QTest::qWait(50);
        // The click below keeps this thread busy until the run ends, so the window has to be
        // removed from another one.
        std::thread uncover([&] {
            // At most 2000 waits of 10 ms, about 20 seconds. The thread then goes on in any case,
            // so that ".go" is written and the join returns.
            for (int i = 0; i < 2000 && !std::filesystem::exists(script + ".paused"); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Before ".go", so that the area is already uncovered when the next statement's
            // repaint comes; the other way round, the repaint could run first and prove nothing.
            cover.Remove();
            std::ofstream(script + ".go").close();
        });
        // A click as the button gives it, without turning the event loop.
        d.Control<QPushButton>(CNrvSqlDiveviDlg::IdRunSql)->click();
        uncover.join();

        // Window 0 is the whole screen, so this reads the pixels really shown there. Grabbing the
        // dialog itself would render it afresh and hide a missing repaint.
        const QImage shot = d.screen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), area.size());
        // Counts the pixels still in the cover's colour; a part never repainted would leave up to
        // 240 * 80 = 19200 of them.
        int covered = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                covered += (shot.pixel(x, y) & 0xFFFFFF) == (kCover & 0xFFFFFF) ? 1 : 0;
            }
        }
        QCOMPARE(covered, 0);
        // What shows there is the dialog's own image of that part.
        const QImage own = d.grab(QRect(d.mapFromGlobal(corner), area.size()))
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot, own);
        QCOMPARE(d.Control<QLabel>(CNrvSqlDiveviDlg::IdStatus)->text(),
                 QStringLiteral("Running SQL ... Complete"));
    }

    // The list's scroll bars are shown and hidden at each repaint of a run,
    // as the log's lines ask.
    void scrollBarsFollowTheLogAtEachRepaint() {
        nrv::test::TempDir work("nrvbars");
        nrv::test::OdbcSandbox::Instance().SetSqliteDsn("NrvX11Bars", work / "bars.sqlite");
        // The 300-letter value makes the log wider than the list, and the 20 further statements
        // make it taller, so both bars are needed.
        std::string many = "SELECT '" + std::string(300, 'w') + "' AS wide;\n";
        for (int i = 0; i < 20; ++i) {
            many += "SELECT " + std::to_string(i) + ";\n";
        }
        const auto manyLines = work.WriteFile("many.sql", many);
        const auto fewLines = work.WriteFile("few.sql", "SELECT 1;\n");

        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        auto* view = d.Control<app::LogView>(CNrvSqlDiveviDlg::IdLog);
        d.Control<QComboBox>(CNrvSqlDiveviDlg::IdDsnBox)->setEditText("NrvX11Bars");
        auto* run = d.Control<QPushButton>(CNrvSqlDiveviDlg::IdRunSql);
        auto* script = d.Control<QLineEdit>(CNrvSqlDiveviDlg::IdFileName);
        // The starting state: without this, a bar that was visible from the beginning would pass
        // the checks after the first run.
        QTRY_VERIFY(!view->verticalScrollBar()->isVisible());

        script->setText(QString::fromStdString(manyLines.string()));
        // click returns when the run is over, and the checks follow without turning the event
        // loop. The bars must therefore have been set by the repaints of the run itself.
        run->click();
        QCOMPARE(d.StatusText(), std::string("Running SQL ... Complete"));
        QVERIFY(view->verticalScrollBar()->isVisible());
        QVERIFY(view->horizontalScrollBar()->isVisible());
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        // At the end of its range, so the last line of the log is in view.
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

        // The next run's log is short and narrow: the bars go at its first repaint.
        script->setText(QString::fromStdString(fewLines.string()));
        run->click();
        QCOMPARE(d.StatusText(), std::string("Running SQL ... Complete"));
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QVERIFY(!view->horizontalScrollBar()->isVisible());
    }

    // Input given while a run is under way is dropped, not kept for later:
    // Enter pressed three times starts no second run, and a click on a
    // radio button changes nothing. Both reach the dialog once it is idle.
    void inputDuringARunIsDroppedNotKeptForLater() {
        nrv::test::PgServer* pg = nrv::test::PgServer::Shared();
        QVERIFY2(pg, nrv::test::PgServer::StartError().c_str());
        // The server is shared between tests, so the table is made anew and the row counts start
        // from zero.
        QVERIFY(pg->Psql("DROP TABLE IF EXISTS runs; CREATE TABLE runs (id INT)"));
        pg->SetDsn("NrvX11Runs");
        nrv::test::TempDir work("nrvinput");
        // The inserted row counts the runs, and the three-second sleep keeps the run under way
        // while the input arrives: keys after about 0.4, 0.8 and 1.2 seconds, then the click.
        const auto slow = work.WriteFile("slow.sql", "INSERT INTO runs VALUES (1);\n"
                                                     "SELECT pg_sleep(3);\n");
        const auto quick = work.WriteFile("quick.sql", "INSERT INTO runs VALUES (2);\n");
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = ActiveDialog(rig, "NrvX11Runs", slow.string());
        auto* access = d.Control<QAbstractButton>(CNrvSqlDiveviDlg::IdAccess);
        // Worked out here, on the GUI thread, so that the helper thread handles plain numbers and
        // touches no widget.
        const QPoint radio = access->mapToGlobal(access->rect().center());
        auto rows = [pg] { return pg->Query("SELECT count(*) FROM runs"); };

        std::thread user([&] {
            for (int i = 0; i < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                XDoTool("key Return");
            }
            XDoTool("mousemove " + std::to_string(radio.x()) + " " + std::to_string(radio.y()) +
                    " click 1");
        });
        d.Control<QPushButton>(CNrvSqlDiveviDlg::IdRunSql)->click();
        user.join();
        QCOMPARE(d.StatusText(), std::string("Running SQL ... Complete"));
        // Gives the event loop time to deliver input that was merely put off. A kept Return would
        // start another run and add a second row.
        QTest::qWait(300);
        QCOMPARE(rows(), std::string("1\n"));
        QVERIFY(!access->isChecked());
        QVERIFY(d.Control<QAbstractButton>(CNrvSqlDiveviDlg::IdDsn)->isChecked());
        // This field is enabled along with the radio button, so it would give away a click that
        // took effect.
        QVERIFY(!d.Control(CNrvSqlDiveviDlg::IdAccessDbName)->isEnabled());

        // Idle, the same keys and clicks act.
        d.Control<QLineEdit>(CNrvSqlDiveviDlg::IdFileName)
            ->setText(QString::fromStdString(quick.string()));
        // The count going from 1 to 2 shows that the key does work on an idle dialog, so the
        // unchanged count above was not due to keys that never arrived.
        XDoTool("key Return");
        QTRY_COMPARE_WITH_TIMEOUT(rows(), std::string("2\n"), 20000);
        XDoTool("mousemove " + std::to_string(radio.x()) + " " + std::to_string(radio.y()) +
                " click 1");
        QTRY_VERIFY(access->isChecked());
        QVERIFY(d.Control(CNrvSqlDiveviDlg::IdAccessDbName)->isEnabled());
    }

    void everyWayOfClosingStopsARunAndTheDialogStays_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("close box") << "close box";
        QTest::newRow("Alt+F4") << "Alt+F4";
        QTest::newRow("Close button") << "Close button";
    }

    // During a run the close box, Alt+F4 and "Close" stop it: the statement
    // under way is cancelled, no other starts, and the dialog stays open
    // with the log; the next Close closes it and saves.
    void everyWayOfClosingStopsARunAndTheDialogStays() {
        QFETCH(QString, way);
        nrv::test::PgServer* pg = nrv::test::PgServer::Shared();
        QVERIFY2(pg, nrv::test::PgServer::StartError().c_str());
        QVERIFY(pg->Psql("DROP TABLE IF EXISTS stopped; CREATE TABLE stopped (id INT)"));
        pg->SetDsn("NrvX11Stop");
        nrv::test::TempDir work("nrvstop");
        // The first insert gets its row from a 30-second sleep, so a cancelled statement leaves
        // nothing behind. The second would add a row at once if the run went on after the stop.
        const auto script =
            work.WriteFile("stop.sql", "INSERT INTO stopped SELECT 1 FROM pg_sleep(30);\n"
                                       "INSERT INTO stopped VALUES (2);\n");
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = ActiveDialog(rig, "NrvX11Stop", script.string());
        auto* close = d.Control(CNrvSqlDiveviDlg::IdClose);
        // The button's centre and the window's id are read before the thread starts, since widgets
        // may be used on the GUI thread only.
        const QPoint button = close->mapToGlobal(close->rect().center());
        const auto window = static_cast<xcb_window_t>(d.winId());

        std::thread user([&] {
            // Closing before the statement reaches the server would test something else. The
            // pattern is anchored at the start, so this query, which begins with SELECT, does not
            // count itself although it contains the same words.
            nrv::test::WaitUntil(30, [pg] {
                return pg->Query("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                                 "AND query LIKE 'INSERT INTO stopped%'") == "1\n";
            });
            if (way == "close box") {
                nrv::test::RequestClose(XDisplay(), window);
            } else if (way == "Alt+F4") {
                XDoTool("key alt+F4");
            } else {
                XDoTool("mousemove " + std::to_string(button.x()) + " " +
                        std::to_string(button.y()) + " click 1");
            }
        });
        // Returns once the run has been stopped, well before the 30 seconds are up if the cancel
        // works.
        d.Control<QPushButton>(CNrvSqlDiveviDlg::IdRunSql)->click();
        user.join();
        QCOMPARE(d.StatusText(), std::string("Running SQL ... Failed"));
        const app::LogModel& log = d.LogLines();
        QVERIFY(log.LineCount() > 0);
        QCOMPARE(std::string(log.Line(log.LineCount() - 1)),
                 std::string("Run stopped: interrupted from the dialog; "
                             "the statement above was cancelled"));
        // Zero covers both statements: the first was cancelled and the second never ran.
        QCOMPARE(pg->Query("SELECT count(*) FROM stopped"), std::string("0\n"));
        // A close request that was kept instead of used up by the stop would arrive now and close
        // the dialog.
        QTest::qWait(300);
        QVERIFY(d.isVisible());
        QVERIFY(rig.Saved().FileName != script.string()); // nothing saved yet

        // With no run to stop, the same button now closes the dialog, and the script name is
        // saved.
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(rig.Saved().FileName, script.string());
    }

    void anotherProgramReadsTheCopiedLog() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        d.Log().AppendLine("first");
        d.Log().AppendLine("second line");
        MessageBox::SetNextAnswer(MessageBox::Ok);
        // The answer was set beforehand because the click opens the "Copy complete" box before it
        // returns.
        QTest::mouseClick(d.Control(CNrvSqlDiveviDlg::IdCopyToClipboard), Qt::LeftButton);
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{"Copy complete"});

        // The program owns the clipboard and answers xclip from its event loop,
        // so the loop runs while xclip waits.
        QProcess xclip;
        xclip.start("xclip", {"-o", "-selection", "clipboard"});
        QVERIFY2(xclip.waitForStarted(), "xclip is not installed");
        // This check keeps turning the event loop between its looks at the process.
        // waitForFinished would block that loop, and xclip would wait in vain for the text.
        QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 20000);
        QCOMPARE(xclip.exitCode(), 0);
        QCOMPARE(xclip.readAllStandardOutput(), QByteArray("first\r\nsecond line\r\n"));
    }
};

// Exit status 77 is the usual way to tell a test driver, such as Automake's or Meson's, that the
// test was skipped and did not fail.
int main(int argc, char** argv) {
    if (!nrv::test::XvfbServer::Installed()) {
        std::fputs("Xvfb is not installed (Debian package xvfb); skipping\n", stderr);
        return 77;
    }
    // Declared outside the block below, so that the server is still running when QApplication is
    // destroyed and closes its connection.
    nrv::test::XvfbServer xvfb;
    server = &xvfb;
    // Set before QApplication connects; xdotool and xclip inherit it as child processes.
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    // PrepareGuiTestProcess keeps a platform that the environment already names, so an inherited
    // one is overwritten here: these tests need a real X connection.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    nrv::test::PrepareGuiTestProcess("xcb");
    int status = 0;
    {
        // The block ends the test object and then the application before main returns and the X
        // server is stopped.
        QApplication app(argc, argv);
        X11Test test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "X11Test.moc"
