#include "engine/RecordLog.h"

#include "engine/Record.h"
#include "platform/StreamIo.h"

#include <cstdlib>
#include <string>

namespace engine {

void RecordLog::Write(std::string_view record) {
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
    // A long line (the echo of a large statement) goes out behind its header
    // rather than in a copy of its own.
    constexpr std::size_t kCopyUpTo = 64 * 1024;
    if (text.size() > kMaxPayload) {
        // No line of a run comes near the limit (statements are bounded
        // below it); should one, the dialog hears of it rather than take the
        // stream as garbled.
        Write(EncodeRecord(RecordType::Line, "A log line of " + std::to_string(text.size()) +
                                                 " bytes was too long to be shown"));
        return;
    }
    if (text.size() <= kCopyUpTo) {
        Write(EncodeRecord(RecordType::Line, text));
        return;
    }
    std::string header(1, static_cast<char>(RecordType::Line));
    PutLength(header, static_cast<std::uint32_t>(text.size()));
    Write(header);
    Write(text);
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
