// nrvsqldivevi-cli: the engine of the dialog, run headless for scripts and CI.
#include "cli/CliMain.h"
#include "easyodbc/NoConnectionPooling.h"
#include "machinestore/MachineServices.h"
#include "platform/ProcessGuard.h"
#include "platform/StandardStreams.h"
#include "settings/SavedSettings.h"
#include "settings/SettingsCheck.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything reads a password: the process holds it in memory.
    platform::KeepMemoryPrivate();
    // A log whose reader has gone is a failed write, reported and stopping
    // the run, not a signal that kills the process in mid-statement.
    platform::TakeBrokenPipeAsWriteError();
    // Before anything reaches ODBC: every connection of a run is a new session.
    const easyodbc::NoConnectionPooling noPooling;
    if (!noPooling.Error().empty()) {
        std::fprintf(stderr, "nrvsqldivevi-cli: %s; nothing was run\n", noPooling.Error().c_str());
        return 2;
    }
    platform::SetBinaryMode(stdout);
    cli::CliContext ctx;
    ctx.loadSettings = [] {
        auto [store, protector] = machinestore::CreateMachineServices();
        settings::SavedSettings saved;
        settings::LoadSettings(*store, *protector, saved);
        return saved;
    };
    ctx.unreadableSettings = [] {
        auto [store, protector] = machinestore::CreateMachineServices();
        return settings::UnreadableSettings(*store, *protector);
    };
    ctx.anythingSaved = [] {
        auto services = machinestore::CreateMachineServices();
        return services.store->OpenKey(settings::kSettingsKeyPath, machinestore::KeyAccess::Read)
            .IsOpen();
    };
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), ctx);
}
