#include "engine/RecordLog.h"

#include "engine/Record.h"
#include "platform/StreamIo.h"

#include <cstdlib>

namespace engine {

void RecordLog::Write(const std::string& record) {
    if (!platform::WriteAll(fd_, record)) {
        // The dialog is gone: nobody would see the rest of the run, so it
        // stops here rather than go on changing the database unwatched.
        std::_Exit(kExitReaderGone);
    }
}

void RecordLog::Clear() {
    Write(EncodeRecord(RecordType::Clear));
}

void RecordLog::AppendLine(std::string_view text) {
    Write(EncodeRecord(RecordType::Line, text));
}

void RecordLog::Repaint() {
    Write(EncodeRecord(RecordType::Repaint));
}

void RecordLog::Result(bool finished) {
    Write(EncodeRecord(RecordType::Result,
                       finished ? std::string_view("\1", 1) : std::string_view("\0", 1)));
}

void RecordLog::Exception(std::string_view text) {
    Write(EncodeRecord(RecordType::Exception, text));
}

} // namespace engine
