// The records the engine writes on its standard output while it runs: each a
// type byte, a 4-byte little-endian length and that many bytes. A log line
// travels byte for byte, line feeds, carriage returns and zero bytes included.
#pragma once

#include "script/StatementLimit.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class RecordType : unsigned char {
    Line = 'L',      // a log line
    Clear = 'C',     // the log is emptied
    Repaint = 'P',   // a statement is over: show what the log holds now
    Result = 'R',    // the run is over; one byte, 1 when it ran to the end
    Exception = 'X', // the run ended on an error it did not handle; its text
};

struct Record {
    RecordType type = RecordType::Line;
    std::string payload;
};

// The longest log line a run can write: the echo of the largest statement
// the reader accepts (a rewrite never lengthens it), or an error line that
// quotes it after a message of at most a few thousand bytes. A longer length
// means the stream is garbled.
inline constexpr std::uint32_t kMaxPayload =
    static_cast<std::uint32_t>(script::kMaxStatementBytes + (1u << 20));
static_assert(script::kMaxStatementBytes + (1u << 20) < (std::uint64_t{1} << 32),
              "a record's length has four bytes");

std::string EncodeRecord(RecordType type, std::string_view payload = {});

void PutLength(std::string& out, std::uint32_t length);
std::uint32_t GetLength(const char* bytes);

} // namespace engine
