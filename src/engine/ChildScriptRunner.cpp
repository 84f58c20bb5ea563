#include "engine/ChildScriptRunner.h"

#include "core/WipeSecret.h"
#include "engine/RecordReader.h"
#include "engine/Request.h"
#include "engine/StopListener.h"
#include "platform/StreamIo.h"
#include "platform/Subprocess.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace engine {

// What ended the engine's records: its result, an error it did not handle,
// or, with neither, the end of the stream or what went wrong reading it.
struct RecordsEnd {
    std::optional<bool> result;
    std::optional<std::string> exceptionText;
    std::string problem;
};

namespace {

// How long the engine may be quiet after a line before the line is painted:
// long enough that a run of quick statements is painted once per statement,
// short enough that a slow one shows its echo at once.
constexpr int kQuietMs = 20;

// Starts the engine and sends it the request. Null, after one line saying
// why, when it could not be started. Its input stays open for a stop.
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
    platform::WriteAll(child->InputFd(), encoded);
    core::WipeSecret(encoded);
    return child;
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

void ChildScriptRunner::ServeIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastServe_ >= kServeInterval) {
        lastServe_ = now;
        serve_();
    }
}

void ChildScriptRunner::AwaitRecord(const RecordReader& reader, int fd) {
    if (!serve_) {
        return; // nothing to do meanwhile: the read waits
    }
    if (reader.Buffered() || platform::WaitReadable(fd, kQuietMs)) {
        ServeIfDue();
        return;
    }
    if (unpainted_ && repaint_) {
        unpainted_ = false;
        repaint_();
    }
    do {
        ServeIfDue();
    } while (!platform::WaitReadable(fd, static_cast<int>(kServeInterval.count())));
}

// Hands each record on to the log and the repaint until the run's result,
// its error or the end of the records. An engine that sends what cannot be
// read is killed.
RecordsEnd ChildScriptRunner::RelayRecords(platform::Subprocess& child) {
    RecordReader reader(child.OutputFd());
    Record record;
    RecordsEnd end;
    while (!end.result && !end.exceptionText) {
        AwaitRecord(reader, child.OutputFd());
        const RecordReader::Status status = reader.Next(record);
        if (status == RecordReader::Status::Garbled) {
            end.problem = "it sent a record that could not be read";
            child.Kill();
            break;
        }
        if (status == RecordReader::Status::Failed && stops_ > 1) {
            break; // killed here: a stop byte it never read resets the stream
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
            log_.AppendLine(record.payload);
            unpainted_ = true;
            break;
        case RecordType::Clear:
            log_.Clear();
            unpainted_ = true;
            break;
        case RecordType::Repaint:
            unpainted_ = false;
            if (repaint_) {
                repaint_();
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

bool ChildScriptRunner::RunScript(const core::RunRequest& request) {
    std::unique_ptr<platform::Subprocess> child = StartEngine(enginePath_, request, log_);
    if (!child) {
        return false;
    }
    childId_ = child->Id();
    child_ = child.get();
    stops_ = 0;
    unpainted_ = false;
    lastServe_ = std::chrono::steady_clock::now();
    struct Forget {
        ChildScriptRunner& runner;
        ~Forget() {
            runner.childId_ = -1;
            runner.child_ = nullptr;
        }
    } forget{*this};

    const RecordsEnd end = RelayRecords(*child);
    child->CloseOutput();
    const std::string ending = child->Wait();
    return ReportEnd(end, ending, enginePath_, log_);
}

void ChildScriptRunner::Stop() {
    if (child_ == nullptr) {
        return;
    }
    if (stops_++ == 0) {
        // An engine that has gone already shows as the end of its records.
        platform::WriteAll(child_->InputFd(), std::string_view(&kStopByte, 1));
        return;
    }
    child_->Kill();
}

} // namespace engine
