// Where a value cut at a buffer's end may end as text.
#pragma once

#include <cstddef>
#include <string_view>

namespace easyodbc {

// The length of `bytes` without a UTF-8 character that the cut at its end
// split, when everything before that character is UTF-8. Text in any other
// encoding (bytes that are not UTF-8 before the end) keeps every byte.
std::size_t WholeUtf8Length(std::string_view bytes);

// How many bytes of a value a listing shows when it shows at most `limit`.
// `bytes` are the value's first bytes, as many as are known: the whole value
// when `complete`, otherwise at least `limit` and, where the cut may split a
// UTF-8 character, the bytes after it that could finish that character. The
// text ends at a NUL byte. A value longer than `limit` loses the character the
// cut splits only when it really is one: UTF-8 before it, and the bytes after
// the cut finishing it. Anything else (a Latin-1 letter that merely looks
// like the start of one) keeps every byte up to the limit.
std::size_t ShownLength(std::string_view bytes, std::size_t limit, bool complete);

} // namespace easyodbc
