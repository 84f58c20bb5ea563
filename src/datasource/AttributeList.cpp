/*
 * Lays the strings out back to back in the caller's buffer; end_ stays on the list's final NUL,
 * which the next Append overwrites, so the buffer holds a complete list between calls.
 */
#include "datasource/AttributeList.h"

#include <cstring>

namespace datasource {

AttributeList::AttributeList(AttributeBuffer& buffer) noexcept : buffer_(buffer) {
    buffer_[0] = '\0';
    buffer_[1] = '\0';
}

bool AttributeList::Append(std::string_view keyword, std::string_view value) noexcept {
    if (refused_) {
        return false;
    }
    if (value.find('\0') != std::string_view::npos ||
        keyword.find('\0') != std::string_view::npos) {
        Refuse();
        return false;
    }
    // keyword, '=', value, the string's NUL, and the list's final NUL.
    const std::size_t needed = keyword.size() + 1 + value.size() + 1 + 1;
    // end_ stays below the buffer's size, so the subtraction cannot wrap.
    if (needed > buffer_.size() - end_) {
        Refuse();
        return false;
    }
    char* out = buffer_.data() + end_;
    std::memcpy(out, keyword.data(), keyword.size());
    out += keyword.size();
    *out++ = '=';
    std::memcpy(out, value.data(), value.size());
    out += value.size();
    *out++ = '\0';
    *out = '\0';
    // The final NUL is not counted: "DSN=Temp" in an empty list needs 10 bytes and moves end_ to
    // 9.
    end_ += needed - 1;
    return true;
}

void AttributeList::Refuse() noexcept {
    refused_ = true;
    end_ = 0;
    buffer_[0] = '\0';
    buffer_[1] = '\0';
}

} // namespace datasource
