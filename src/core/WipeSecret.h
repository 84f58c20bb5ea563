// Wiping a password out of memory once it has served, so that it is not left
// in freed blocks for a core dump or a later allocation to show.
#pragma once

#include <cstddef>
#include <string>

namespace core {

// Overwrites `size` bytes at `data` with zeros. The writes go through a
// volatile pointer, so the compiler cannot drop them as dead stores.
inline void WipeBytes(void* data, std::size_t size) noexcept {
    volatile char* bytes = static_cast<volatile char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

// Zeros the whole buffer of `text`, its spare capacity included, and leaves it
// empty.
inline void WipeSecret(std::string& text) noexcept {
    WipeBytes(text.data(), text.capacity());
    text.clear();
}

// Wipes a text when the scope that holds it is left, however it is left.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& text) noexcept : text_(text) {}
    ~WipeOnExit() { WipeSecret(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& text_;
};

} // namespace core
