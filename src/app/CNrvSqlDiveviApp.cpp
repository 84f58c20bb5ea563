/*
 * Keeps references to the parts the dialog needs and runs that dialog modally on request.
 */
#include "app/CNrvSqlDiveviApp.h"

#include "app/CNrvSqlDiveviDlg.h"

#include <utility>

namespace app {

CNrvSqlDiveviApp::CNrvSqlDiveviApp(machinestore::MachineStore& store,
                                   machinestore::PasswordProtector& protector,
                                   platform::CompanionWindowFinder& finder, std::string enginePath)
    : store_(store), protector_(protector), finder_(finder), enginePath_(std::move(enginePath)) {}

bool CNrvSqlDiveviApp::InitInstance() {
    CNrvSqlDiveviDlg dialog(store_, protector_, finder_, enginePath_);
    // Blocks until the dialog ends; its result is dropped, so every ending returns false.
    dialog.DoModal();
    return false;
}

} // namespace app
