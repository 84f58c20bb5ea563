// nrvsqldivevi-cli: the engine of the dialog, run headless for scripts and CI.
#include "cli/CliMain.h"
#include "platform/ProcessGuard.h"
#include "platform/linux/FileMachineStore.h"
#include "platform/linux/SodiumPasswordProtector.h"
#include "settings/SavedSettings.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything reads a password: the process holds it in memory.
    platform::KeepMemoryPrivate();
    // A log whose reader has gone is a failed write, reported and stopping
    // the run, not a signal that kills the process in mid-statement.
    platform::TakeBrokenPipeAsWriteError();
    cli::CliContext ctx;
    ctx.loadSettings = [] {
        platform::FileMachineStore store = platform::FileMachineStore::ForThisMachine();
        platform::SodiumPasswordProtector protector(store);
        settings::SavedSettings saved;
        settings::LoadSettings(store, protector, saved);
        return saved;
    };
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), ctx);
}
