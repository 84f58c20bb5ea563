// Where a value cut at a buffer's end may end as text.
#pragma once

#include <cstddef>
#include <string_view>

namespace easyodbc {

// The length of `bytes` without a UTF-8 character that the cut at its end
// split, when everything before that character is UTF-8. Text in any other
// encoding (bytes that are not UTF-8 before the end) keeps every byte.
std::size_t WholeUtf8Length(std::string_view bytes);

} // namespace easyodbc
