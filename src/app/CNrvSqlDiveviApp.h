// The application object: it runs the main dialog modally and ends the
// program when the dialog ends. There is no other main window and no message
// loop after the dialog.
#pragma once

#include "settings/SavedSettings.h"

#include <string>
#include <string_view>

namespace machinestore {
class MachineStore;
class PasswordProtector;
} // namespace machinestore

namespace platform {
class CompanionWindowFinder;
} // namespace platform

namespace app {

class CNrvSqlDiveviApp {
public:
    // The key the settings live under, in the machine-wide store.
    static constexpr std::string_view kRegistryKey = settings::kSettingsKeyPath;

    // The parts the dialog works with; all must outlive InitInstance. A
    // QApplication must exist before InitInstance runs. `enginePath` is the
    // program that executes each run.
    CNrvSqlDiveviApp(machinestore::MachineStore& store, machinestore::PasswordProtector& protector,
                     platform::CompanionWindowFinder& finder, std::string enginePath);

    // Shows the main dialog until it ends, then returns false: the process
    // has nothing left to do.
    bool InitInstance();

private:
    machinestore::MachineStore& store_;
    machinestore::PasswordProtector& protector_;
    platform::CompanionWindowFinder& finder_;
    std::string enginePath_;
};

} // namespace app
