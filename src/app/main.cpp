// nrvsqldivevi: the dialog program. It wires the machine-wide settings store,
// the password protection, the companion-window check and the engine program
// to the dialog, and takes no command line beyond --version and Qt's own
// options.
#include "app/CNrvSqlDiveviApp.h"
#include "machinestore/MachineServices.h"
#include "platform/CompanionWindowFinderFactory.h"
#include "platform/ProcessGuard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The engine beside the program in a build tree, so that a build never runs
// the engine of an older installation; the installed one otherwise.
std::string EnginePath() {
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("nrvsqldivevi-engine")));
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath().toLocal8Bit().toStdString();
    }
    return NRV_ENGINE_INSTALL_PATH;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it needs no display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("nrvsqldivevi " NRV_VERSION);
        return 0;
    }
    // The dialog loads the saved password and holds it while it runs.
    platform::KeepMemoryPrivate();
    QApplication qt(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("nrvsqldivevi"));

    auto [store, protector] = machinestore::CreateMachineServices();
    auto finder = platform::CreateCompanionWindowFinder();

    app::CNrvSqlDiveviApp theApp(*store, *protector, *finder, EnginePath());
    theApp.InitInstance();
    return 0;
}
