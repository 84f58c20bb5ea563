// A stand-in for nrvsqldivevi-engine that ends on request the ways a Windows
// engine can: the file name of the request's script path says how.
#include "engine/Record.h"
#include "engine/RecordLog.h"
#include "engine/Request.h"
#include "platform/StandardStreams.h"
#include "platform/StreamIo.h"

#include <filesystem>
#include <string>
#include <windows.h>

int main() {
    int records = -1;
    std::string error;
    // Done before the request is read, so that records travel on a descriptor of their own; status
    // 2 stands for a failure before any mode is chosen.
    if (!platform::SetAsideStandardOutput(records, error)) {
        return 2;
    }
    const auto request = engine::ReadRequest(0);
    if (!request) {
        return 2;
    }
    // Only the last path component counts. A name that matches no mode writes no record and ends
    // with status 0.
    const std::string mode = std::filesystem::path(request->scriptPath).filename().string();
    engine::RecordLog log(records);
    if (mode == "lines") {
        // These five strings must stay equal to the list LinesArriveByteForByte expects, the
        // explicit length of the third included.
        for (const std::string& line :
             {std::string("a\r\nb"), std::string("c\rd"), std::string("e\0f\x1a", 4), std::string(),
              std::string(300'000, 'x')}) {
            log.AppendLine(line);
        }
        log.Repaint();
        log.Result(true);
    } else if (mode == "exits") {
        log.AppendLine("before");
        ::ExitProcess(3);
    } else if (mode == "crashes") {
        log.AppendLine("before");
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    } else if (mode == "dies-mid-record") {
        log.AppendLine("before");
        const std::string record = engine::EncodeRecord(engine::RecordType::Line, "cut short");
        // Seven bytes leave the record incomplete, and the process is then terminated at once with
        // status 9, so the reader meets the end of the data inside a record.
        platform::WriteAll(records, std::string_view(record).substr(0, 7));
        ::TerminateProcess(::GetCurrentProcess(), 9);
    } else if (mode == "garbled") {
        log.AppendLine("before");
        // These bytes go straight to the descriptor without EncodeRecord, after one good record.
        platform::WriteAll(records, "Zgarbage");
        // Only a kill ends this engine.
        ::Sleep(INFINITE);
    }
    return 0;
}
