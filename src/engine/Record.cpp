/*
 * Builds and takes apart the framing of a record, least significant length byte first: 258 becomes
 * the bytes 2, 1, 0, 0.
 */
#include "engine/Record.h"

namespace engine {

void PutLength(std::string& out, std::uint32_t length) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
}

std::uint32_t GetLength(const char* bytes) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned cast a byte of 0x80 or more could sign-extend and corrupt the sum.
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return length;
}

std::string EncodeRecord(RecordType type, std::string_view payload) {
    std::string out;
    out.reserve(5 + payload.size());
    out.push_back(static_cast<char>(type));
    PutLength(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

} // namespace engine
