#include "engine/ChildScriptRunner.h"

#include "core/WipeSecret.h"
#include "engine/RecordReader.h"
#include "engine/Request.h"
#include "platform/StreamIo.h"
#include "platform/Subprocess.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace engine {
namespace {

// Starts the engine and sends it the request. Null, after one line saying
// why, when it could not be started.
std::unique_ptr<platform::Subprocess> StartEngine(const std::string& enginePath,
                                                  const core::RunRequest& request,
                                                  script::OutputLog& log) {
    std::string error;
    std::unique_ptr<platform::Subprocess> child = platform::Subprocess::Start(enginePath, error);
    if (!child) {
        log.AppendLine("Unable to start " + enginePath + ": " + error);
        return nullptr;
    }
    // An engine that died before reading shows as a failed write here, and
    // its end as the end of its records.
    std::string encoded = EncodeRequest(request);
    if (platform::WriteAll(child->InputFd(), encoded)) {
        child->CloseInput();
    }
    core::WipeSecret(encoded);
    return child;
}

// What ended the engine's records: its result, an error it did not handle,
// or, with neither, the end of the stream or what went wrong reading it.
struct RecordsEnd {
    std::optional<bool> result;
    std::optional<std::string> exceptionText;
    std::string problem;
};

// Hands each record on to the log and the repaint until the run's result,
// its error or the end of the records. An engine that sends what cannot be
// read is killed.
RecordsEnd RelayRecords(platform::Subprocess& child, script::OutputLog& log,
                        const ChildScriptRunner::Repaint& repaint) {
    RecordReader reader(child.OutputFd());
    Record record;
    RecordsEnd end;
    while (!end.result && !end.exceptionText) {
        const RecordReader::Status status = reader.Next(record);
        if (status == RecordReader::Status::Garbled) {
            end.problem = "it sent a record that could not be read";
            child.Kill();
            break;
        }
        if (status == RecordReader::Status::Failed) {
            end.problem = std::string("reading its records failed: ") + platform::LastErrorText();
            child.Kill();
            break;
        }
        if (status != RecordReader::Status::Read) {
            break;
        }
        switch (record.type) {
        case RecordType::Line:
            log.AppendLine(record.payload);
            break;
        case RecordType::Clear:
            log.Clear();
            break;
        case RecordType::Repaint:
            if (repaint) {
                repaint();
            }
            break;
        case RecordType::Result:
            end.result = record.payload == std::string_view("\1", 1);
            break;
        case RecordType::Exception:
            end.exceptionText = record.payload;
            break;
        }
    }
    return end;
}

// The run's result as the engine reported it. An error the engine did not
// handle is thrown again; an engine that ended without a result gets one line
// saying how: the problem met reading its records, or else its `ending`.
bool ReportEnd(const RecordsEnd& end, const std::string& ending, const std::string& enginePath,
               script::OutputLog& log) {
    if (end.exceptionText) {
        throw std::runtime_error(*end.exceptionText);
    }
    if (!end.result) {
        log.AppendLine("The engine " + enginePath + " ended before the run was over: " +
                       (end.problem.empty() ? ending : end.problem));
        return false;
    }
    return *end.result;
}

} // namespace

ChildScriptRunner::ChildScriptRunner(std::string enginePath, script::OutputLog& log,
                                     Repaint repaint)
    : enginePath_(std::move(enginePath)), log_(log), repaint_(std::move(repaint)) {}

bool ChildScriptRunner::RunScript(const core::RunRequest& request) {
    std::unique_ptr<platform::Subprocess> child = StartEngine(enginePath_, request, log_);
    if (!child) {
        return false;
    }
    childId_ = child->Id();
    struct ClearId {
        long& id;
        ~ClearId() { id = -1; }
    } clearId{childId_};

    const RecordsEnd end = RelayRecords(*child, log_, repaint_);
    child->CloseOutput();
    const std::string ending = child->Wait();
    return ReportEnd(end, ending, enginePath_, log_);
}

} // namespace engine
