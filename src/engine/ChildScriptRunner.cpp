#include "engine/ChildScriptRunner.h"

#include "engine/RecordReader.h"
#include "engine/Request.h"
#include "platform/StreamIo.h"
#include "platform/Subprocess.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace engine {

ChildScriptRunner::ChildScriptRunner(std::string enginePath, script::OutputLog& log,
                                     Repaint repaint)
    : enginePath_(std::move(enginePath)), log_(log), repaint_(std::move(repaint)) {}

bool ChildScriptRunner::RunScript(const std::string& path, core::DbType kind,
                                  const std::string& target, const std::string& database,
                                  core::DbType credentialKind, const std::string& user,
                                  const std::string& password) {
    std::string error;
    std::unique_ptr<platform::Subprocess> child = platform::Subprocess::Start(enginePath_, error);
    if (!child) {
        log_.AppendLine("Unable to start " + enginePath_ + ": " + error);
        return false;
    }
    childId_ = child->Id();
    struct ClearId {
        long& id;
        ~ClearId() { id = -1; }
    } clearId{childId_};

    // An engine that died before reading shows as a failed write here, and
    // its end as the end of its records below.
    const Request request{path, kind, target, database, credentialKind, user, password, authType_};
    if (platform::WriteAll(child->InputFd(), EncodeRequest(request))) {
        child->CloseInput();
    }

    RecordReader reader(child->OutputFd());
    Record record;
    std::optional<bool> result;
    std::optional<std::string> exceptionText;
    std::string problem;
    while (!result && !exceptionText) {
        const RecordReader::Status status = reader.Next(record);
        if (status == RecordReader::Status::Garbled) {
            problem = "it sent a record that could not be read";
            child->Kill();
            break;
        }
        if (status == RecordReader::Status::Failed) {
            problem = std::string("reading its records failed: ") + platform::LastErrorText();
            child->Kill();
            break;
        }
        if (status != RecordReader::Status::Read) {
            break;
        }
        switch (record.type) {
        case RecordType::Line:
            log_.AppendLine(record.payload);
            break;
        case RecordType::Clear:
            log_.Clear();
            break;
        case RecordType::Repaint:
            if (repaint_) {
                repaint_();
            }
            break;
        case RecordType::Result:
            result = record.payload == std::string_view("\1", 1);
            break;
        case RecordType::Exception:
            exceptionText = record.payload;
            break;
        }
    }
    child->CloseOutput();
    const std::string ending = child->Wait();

    if (exceptionText) {
        throw std::runtime_error(*exceptionText);
    }
    if (!result) {
        log_.AppendLine("The engine " + enginePath_ +
                        " ended before the run was over: " + (problem.empty() ? ending : problem));
        return false;
    }
    return *result;
}

} // namespace engine
