#include "engine/EngineMain.h"

#include "core/WipeSecret.h"
#include "datasource/TempDataSourceRun.h"
#include "engine/RecordLog.h"
#include "engine/Request.h"
#include "engine/StopListener.h"
#include "platform/HangupWatch.h"
#include "platform/InterruptWatch.h"
#include "script/RunInterrupt.h"
#include "script/ScriptRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace engine {
namespace {

// Time for a cancelled statement to come back before the engine ends anyway.
constexpr std::chrono::seconds kGoneGrace{5};

// The run may be blocked where no cancel reaches (opening a FIFO that no
// program writes, a driver that never answers): the engine of a dialog that
// has gone ends all the same, after a grace for the cancelled statement.
// Whatever it held goes with the process: the run lock, and a copy of the
// ODBC file, which the next run removes.
void EndSoonWhateverTheRunWaitsFor() {
    std::thread([] {
        std::this_thread::sleep_for(kGoneGrace);
        std::_Exit(RecordLog::kExitReaderGone);
    }).detach();
}

} // namespace

int EngineMain(int requestFd, int recordFd, const std::string& refusal) {
    auto request = ReadRequest(requestFd);
    if (!request) {
        std::fprintf(stderr, "nrvsqldivevi-engine: no whole request on standard input\n");
        return 2;
    }
    const core::WipeOnExit wipe(request->password);
    if (!refusal.empty()) {
        RecordLog refused(recordFd);
        refused.Exception(refusal + "; nothing was run");
        return 0;
    }
    // Nobody would see the rest of a run whose dialog has gone: the statement
    // under way is cancelled and the run stops, rather than going on changing
    // the database unwatched. An interrupt does the same.
    script::RunInterrupt interrupt;
    const platform::InterruptWatch interrupts([&interrupt](std::string_view signal) {
        return interrupt.TakeInterrupt("interrupted by " + std::string(signal));
    });
    const platform::HangupWatch hangup(requestFd, [&interrupt] {
        interrupt.Request("the dialog that started the run has gone", true);
        EndSoonWhateverTheRunWaitsFor();
    });
    // The dialog's Close during the run: the same stop, said as such.
    const StopListener stop(requestFd,
                            [&interrupt] { interrupt.Request(kStoppedFromDialog, true); });
    RecordLog log(recordFd);
    // Holds the temporary data source until the run is over. The dialog
    // shows the log alone, so the notes are not passed on.
    datasource::TempDataSourceRun registration;
    script::ScriptRunner runner(
        log, [&log] { log.Repaint(); }, registration.AsResolver());
    runner.SetInterrupt(&interrupt);
    bool finished = false;
    try {
        finished = runner.RunScript(*request);
    } catch (const std::exception& e) {
        // The dialog reports such an error itself, as it would one of its own.
        log.Exception(e.what());
        return 0;
    }
    log.Result(finished);
    return 0;
}

} // namespace engine
