// The records the engine writes on its standard output while it runs: each a
// type byte, a 4-byte little-endian length and that many bytes. A log line
// travels byte for byte, line feeds, carriage returns and zero bytes included.
#pragma once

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

// No log line comes near this; a longer length means the stream is garbled.
inline constexpr std::uint32_t kMaxPayload = 256u << 20;

std::string EncodeRecord(RecordType type, std::string_view payload = {});

void PutLength(std::string& out, std::uint32_t length);
std::uint32_t GetLength(const char* bytes);

} // namespace engine
