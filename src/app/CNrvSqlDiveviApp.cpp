#include "app/CNrvSqlDiveviApp.h"

#include "app/CNrvSqlDiveviDlg.h"

namespace app {

CNrvSqlDiveviApp::CNrvSqlDiveviApp(platform::MachineStore& store,
                                   platform::PasswordProtector& protector,
                                   CompanionWindowFinder& finder)
    : store_(store), protector_(protector), finder_(finder) {}

bool CNrvSqlDiveviApp::InitInstance() {
    CNrvSqlDiveviDlg dialog(store_, protector_, finder_);
    dialog.DoModal();
    return false;
}

} // namespace app
