// nrvsqldivevi: the dialog program. It wires the machine-wide settings store,
// the password protection and the companion-window check to the dialog, and
// takes no command line beyond Qt's own options.
#include "app/CNrvSqlDiveviApp.h"
#include "app/X11CompanionWindowFinder.h"
#include "platform/linux/FileMachineStore.h"
#include "platform/linux/SodiumPasswordProtector.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("nrvsqldivevi"));

    platform::FileMachineStore store = platform::FileMachineStore::ForThisMachine();
    platform::SodiumPasswordProtector protector(store);
    app::X11CompanionWindowFinder finder;

    app::CNrvSqlDiveviApp theApp(store, protector, finder);
    theApp.InitInstance();
    return 0;
}
