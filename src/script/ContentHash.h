// A 64-bit digest of a stream of bytes, fed in pieces of any size: the same
// bytes give the same value however they were cut. For telling whether a file
// still holds what was read from it, not for defending against someone who
// chooses the bytes; it takes 32 bytes a step in four independent lanes, so
// it keeps up with reading from the page cache.
#pragma once

#include <cstddef>
#include <cstdint>

namespace script {

class ContentHash {
public:
    void Add(const char* data, std::size_t size) noexcept;
    std::uint64_t Value() const noexcept;

private:
    static constexpr std::size_t kStripe = 32;
    void Stripe(const unsigned char* bytes) noexcept;

    std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6ULL, 0xC2B2AE3D27D4EB4FULL, 0ULL,
                               0x61C8864E7A143579ULL};
    unsigned char pending_[kStripe] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace script
