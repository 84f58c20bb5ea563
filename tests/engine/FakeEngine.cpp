// A stand-in for nrvsqldivevi-engine that misbehaves on request: the file name
// of the request's script path says how. It lets the tests show what the
// client makes of an engine that crashes, exits early, reports an error or
// writes nonsense, which the real engine does only when a driver fails.
#include "engine/Record.h"
#include "engine/RecordLog.h"
#include "engine/Request.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

int main() {
    const auto request = engine::ReadRequest(STDIN_FILENO);
    if (!request) {
        return 2;
    }
    const std::string mode = std::filesystem::path(request->scriptPath).filename().string();
    engine::RecordLog log(STDOUT_FILENO);
    if (mode == "lines") {
        for (const std::string& line :
             {std::string("a\nb"), std::string("c\rd"), std::string("e\0f", 3), std::string(),
              std::string(300'000, 'x')}) {
            log.AppendLine(line);
        }
        log.Repaint();
        log.Result(true);
    } else if (mode == "stops") {
        log.AppendLine("stopped");
        log.Result(false);
    } else if (mode == "dies-mid-record") {
        log.AppendLine("before");
        log.Repaint();
        const std::string record = engine::EncodeRecord(engine::RecordType::Line, "cut short");
        (void)!write(STDOUT_FILENO, record.data(), 7);
        raise(SIGKILL);
    } else if (mode == "exits") {
        log.AppendLine("before");
        log.Repaint();
        _exit(3);
    } else if (mode == "throws") {
        log.AppendLine("before");
        log.Exception("the run broke\non two lines");
    } else if (mode == "pauses") {
        // Between two statements, until the test says "go": it can change
        // the screen while the dialog is inside a run.
        log.AppendLine("before");
        log.Repaint();
        std::ofstream(request->scriptPath + ".paused").close();
        for (int i = 0; i < 2000 && !std::filesystem::exists(request->scriptPath + ".go"); ++i) {
            usleep(10'000);
        }
        log.AppendLine("after");
        log.Repaint();
        log.Result(true);
    } else if (mode == "garbled") {
        log.AppendLine("before");
        log.Repaint();
        (void)!write(STDOUT_FILENO, "Zgarbage", 8);
        // Only a kill ends this engine.
        pause();
    }
    return 0;
}
