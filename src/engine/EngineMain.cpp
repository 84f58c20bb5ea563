#include "engine/EngineMain.h"

#include "datasource/TempDataSourceRun.h"
#include "engine/RecordLog.h"
#include "engine/Request.h"
#include "script/ScriptRunner.h"

#include <cstdio>
#include <exception>

namespace engine {

int EngineMain(int requestFd, int recordFd) {
    const auto request = ReadRequest(requestFd);
    if (!request) {
        std::fprintf(stderr, "nrvsqldivevi-engine: no whole request on standard input\n");
        return 2;
    }
    RecordLog log(recordFd);
    // Holds the temporary data source until the run is over. The dialog
    // shows the log alone, so the notes are not passed on.
    datasource::TempDataSourceRun registration;
    script::ScriptRunner runner(
        log, [&log] { log.Repaint(); }, registration.AsResolver());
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
