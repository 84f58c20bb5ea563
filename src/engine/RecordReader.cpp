/*
 * Cuts a byte stream back into records. Next takes header and short payloads from a block buffer
 * that Fill tops up, while ReadLong reads longer payloads straight into the record. The unread
 * bytes start at start_, and each path moves it past what it has consumed.
 */
#include "engine/RecordReader.h"

#include "platform/StreamIo.h"

#include <algorithm>

namespace engine {
namespace {

constexpr std::size_t kHeaderSize = 5;
constexpr std::size_t kBlock = 64 * 1024;

bool KnownType(char type) {
    switch (static_cast<RecordType>(type)) {
    case RecordType::Line:
    case RecordType::Clear:
    case RecordType::Repaint:
    case RecordType::Result:
    case RecordType::Exception:
        return true;
    }
    return false;
}

} // namespace

// Drops the consumed bytes first, so the buffer holds at most one unfinished record plus a block.
// This moves the data: pointers into the buffer do not survive a call.
bool RecordReader::Fill(Status& ended) {
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    const long got = platform::ReadSome(fd_, buffer_.data() + had, kBlock);
    buffer_.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got > 0) {
        return true;
    }
    ended = got < 0 ? Status::Failed : (had == 0 ? Status::End : Status::Truncated);
    return false;
}

RecordReader::Status RecordReader::Next(Record& record) {
    Status ended = Status::End;
    while (buffer_.size() - start_ < kHeaderSize) {
        if (!Fill(ended)) {
            return ended;
        }
    }
    const char* header = buffer_.data() + start_;
    const std::uint32_t length = GetLength(header + 1);
    // Checked before waiting for the payload, so a garbled length cannot make the reader block or
    // allocate for it.
    if (!KnownType(header[0]) || length > maxPayload_) {
        return Status::Garbled;
    }
    if (length > kBlock) {
        record.type = static_cast<RecordType>(header[0]);
        start_ += kHeaderSize;
        return ReadLong(length, record.payload);
    }
    while (buffer_.size() - start_ < kHeaderSize + length) {
        if (!Fill(ended)) {
            return ended == Status::End ? Status::Truncated : ended;
        }
    }
    record.type = static_cast<RecordType>(buffer_[start_]);
    record.payload.assign(buffer_, start_ + kHeaderSize, length);
    start_ += kHeaderSize + length;
    return Status::Read;
}

RecordReader::Status RecordReader::ReadLong(std::uint32_t length, std::string& payload) {
    // Held once: not in the block buffer and then again in the payload.
    const std::size_t buffered = std::min<std::size_t>(buffer_.size() - start_, length);
    payload.assign(buffer_, start_, buffered);
    start_ += buffered;
    payload.resize(length);
    std::size_t have = buffered;
    while (have < length) {
        // Asks for no more than this record lacks, leaving the next one on the descriptor. With
        // 65531 of 100000 bytes buffered, 34469 remain to be read.
        const long got = platform::ReadSome(fd_, payload.data() + have, length - have);
        if (got <= 0) {
            payload.clear();
            return got < 0 ? Status::Failed : Status::Truncated;
        }
        have += static_cast<std::size_t>(got);
    }
    return Status::Read;
}

} // namespace engine
