// An installer attribute list built in a fixed buffer: "keyword=value"
// strings, each ended by a NUL, and one more NUL after the last.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace datasource {

inline constexpr std::size_t kAttributeBufferSize = 2056;
using AttributeBuffer = std::array<char, kAttributeBufferSize>;

class AttributeList {
public:
    // Starts an empty list in `buffer`, which must outlive this object.
    explicit AttributeList(AttributeBuffer& buffer) noexcept;

    // Appends "keyword=value". False, and the buffer is left holding an empty
    // list, when the whole list would no longer fit, or when the value holds a
    // NUL (it would end the string early and the rest would read as another
    // attribute). Once refused, every later Append is refused too.
    bool Append(std::string_view keyword, std::string_view value) noexcept;

    bool Refused() const { return refused_; }

private:
    void Refuse() noexcept;

    AttributeBuffer& buffer_;
    // Where the next string starts; the terminating NUL of the list sits here.
    std::size_t end_ = 0;
    bool refused_ = false;
};

} // namespace datasource
