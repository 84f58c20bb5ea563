// app_dialog_shot OUTDIR: on the X display in $DISPLAY, runs a short script in
// the main dialog against a SQLite data source, then writes what the X server
// shows of the main dialog and of the About box to OUTDIR/main-dialog.png and
// OUTDIR/about-box.png. scripts/screenshot.sh starts the Xvfb server for it.
#include "GuiTestSupport.h"
#include "app/CAboutDlg.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace {

bool Shoot(QWidget* window, const QString& file) {
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "app_dialog_shot: the window was not shown\n");
        return false;
    }
    QTest::qWait(300);
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "app_dialog_shot: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s: %dx%d\n", qPrintable(file), shot.width(), shot.height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !std::getenv("DISPLAY")) {
        std::fputs("usage: DISPLAY=:N app_dialog_shot OUTDIR\n", stderr);
        return 64;
    }
    nrv::test::PrepareGuiTestProcess("xcb");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));

    nrv::test::TempDir work("nrvshot");
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("Norvanta9", work / "norvanta9.sqlite");
    const auto script = work.WriteFile(
        "upgrade.sql", "CREATE TABLE customers (id INT, name VARCHAR(40), city VARCHAR(40));\n"
                       "INSERT INTO customers VALUES (1, 'Ann Example', 'Springfield');\n"
                       "INSERT INTO customers VALUES (2, 'Bob Sample', 'Shelbyville');\n"
                       "SELECT id, name, city FROM customers WHERE city LIKE 'S%' ORDER BY id;\n"
                       "SELEC broken;\n");

    nrv::test::DialogRig rig;
    rig.StoreString("FileName", script.string());
    app::CNrvSqlDiveviDlg& d = rig.Open();
    d.move(20, 20);
    QTest::mouseClick(d.Control(app::CNrvSqlDiveviDlg::IdRunSql), Qt::LeftButton);
    bool ok = Shoot(&d, out.filePath("main-dialog.png"));

    nrv::test::AnswerNextModal<app::CAboutDlg>([&](app::CAboutDlg* about) {
        about->move(60, 60);
        ok = Shoot(about, out.filePath("about-box.png")) && ok;
        about->accept();
    });
    d.OnSysCommand(app::CNrvSqlDiveviDlg::kIdmAboutBox, 0);
    return ok ? 0 : 1;
}
