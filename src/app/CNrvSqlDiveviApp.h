// The application object: it runs the main dialog modally and ends the
// program when the dialog ends. There is no other main window and no message
// loop after the dialog.
#pragma once

#include "settings/SavedSettings.h"

#include <string>
#include <string_view>

namespace platform {
class MachineStore;
class PasswordProtector;
class CompanionWindowFinder;
} // namespace platform

namespace app {

using CompanionWindowFinder = platform::CompanionWindowFinder;

class CNrvSqlDiveviApp {
public:
    // The key the settings live under, in the machine-wide store.
    static constexpr std::string_view kRegistryKey = settings::kSettingsKeyPath;

    // The parts the dialog works with; all must outlive InitInstance. A
    // QApplication must exist before InitInstance runs. `enginePath` is the
    // program that executes each run.
    CNrvSqlDiveviApp(platform::MachineStore& store, platform::PasswordProtector& protector,
                     CompanionWindowFinder& finder, std::string enginePath);

    // Shows the main dialog until it ends, then returns false: the process
    // has nothing left to do.
    bool InitInstance();

private:
    platform::MachineStore& store_;
    platform::PasswordProtector& protector_;
    CompanionWindowFinder& finder_;
    std::string enginePath_;
};

} // namespace app
