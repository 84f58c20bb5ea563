// Takes the engine's records off a descriptor, reading in large blocks so that
// a run of many short lines costs few system calls.
#pragma once

#include "engine/Record.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class RecordReader {
public:
    enum class Status {
        Read,      // `record` holds the next record
        End,       // the stream ended between records
        Truncated, // the stream ended inside a record
        Garbled,   // an unknown type or an impossible length
        Failed,    // the read itself failed; errno tells why
    };

    // `fd` stays the caller's. A record longer than `maxPayload` counts as
    // garbled.
    explicit RecordReader(int fd, std::uint32_t maxPayload = kMaxPayload)
        : fd_(fd), maxPayload_(maxPayload) {}

    Status Next(Record& record);
    // Bytes of the next record have been read already: Next will not wait
    // for the writer to begin it.
    bool Buffered() const { return start_ < buffer_.size(); }

private:
    // Reads more into the buffer; false at the end of the stream or on an error.
    bool Fill(Status& ended);
    // Takes a long payload straight into `payload`, past the block buffer.
    Status ReadLong(std::uint32_t length, std::string& payload);

    int fd_;
    std::uint32_t maxPayload_;
    std::string buffer_;
    std::size_t start_ = 0;
};

} // namespace engine
