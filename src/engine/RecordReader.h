// Takes the engine's records off a descriptor, reading in large blocks so that
// a run of many short lines costs few system calls.
#pragma once

#include "engine/Record.h"

#include <cstddef>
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

    // `fd` stays the caller's.
    explicit RecordReader(int fd) : fd_(fd) {}

    Status Next(Record& record);

private:
    // Reads more into the buffer; false at the end of the stream or on an error.
    bool Fill(Status& ended);

    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
};

} // namespace engine
