// nrvsqldivevi-cli: the engine of the dialog, run headless for scripts and CI.
#include "cli/CliMain.h"
#include "easyodbc/NoConnectionPooling.h"
#include "platform/linux/FileMachineStore.h"
#include "platform/linux/SodiumPasswordProtector.h"
#include "settings/SavedSettings.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything reaches ODBC: every connection of a run is a new session.
    const easyodbc::NoConnectionPooling noPooling;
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
