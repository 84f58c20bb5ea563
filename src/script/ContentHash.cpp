/*
 * Cuts the stream into 32-byte stripes by position, not by call, and feeds 8 bytes of each to
 * every lane; what does not fill a stripe waits in pending_ for the next Add. Value folds lanes,
 * total length and leftover bytes together without changing any of them, so it can be asked midway
 * and more bytes added afterwards.
 */
#include "script/ContentHash.h"

#include <algorithm>
#include <cstring>

namespace script {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// `by` must stay within 1 to 63, since a shift by 64 is undefined.
constexpr std::uint64_t RotateLeft(std::uint64_t x, int by) {
    return (x << by) | (x >> (64 - by));
}

std::uint64_t Word(const unsigned char* bytes) {
    // Only this process compares its own digests, so the machine's byte
    // order is as good as any.
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) {
    return RotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

} // namespace

void ContentHash::Stripe(const unsigned char* bytes) noexcept {
    for (int i = 0; i < 4; ++i) {
        lanes_[i] = Mix(lanes_[i], Word(bytes + 8 * i));
    }
}

void ContentHash::Add(const char* data, std::size_t size) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    length_ += size;
    if (pendingSize_ > 0) {
        // With 20 bytes pending and 50 new ones, 12 complete the stripe, the loop below takes 32
        // more and 6 are left pending.
        const std::size_t take = std::min(size, kStripe - pendingSize_);
        std::memcpy(pending_ + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        if (pendingSize_ < kStripe) {
            return;
        }
        Stripe(pending_);
        pendingSize_ = 0;
    }
    for (; size >= kStripe; bytes += kStripe, size -= kStripe) {
        Stripe(bytes);
    }
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
}

std::uint64_t ContentHash::Value() const noexcept {
    std::uint64_t h = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) +
                      RotateLeft(lanes_[2], 12) + RotateLeft(lanes_[3], 18);
    h ^= length_ * kPrime3;
    for (std::size_t i = 0; i < pendingSize_; ++i) {
        h = RotateLeft(h ^ (pending_[i] * kPrime1), 11) * kPrime2;
    }
    // A multiplication carries changes only towards higher bits; these shifts bring them back down
    // to the low ones.
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

} // namespace script
