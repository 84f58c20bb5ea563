// Text rules the run reports share: statement texts and driver messages are
// bytes of the system's code page, and a report must be valid UTF-8 XML or
// JSON whatever they hold.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace cli {

// `text` with every byte that does not start a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` (made valid UTF-8) escaped for XML 1.0 character data, or for an
// attribute value in double quotes. Characters XML 1.0 cannot carry (control
// characters, U+FFFE and U+FFFF) become U+FFFD; CR (and in attributes LF and
// TAB) are written as references so a reader gets them back.
std::string XmlEscaped(std::string_view text, bool attribute);

// Appends `text` to `out` as the inside of a JSON string: bytes that are not
// UTF-8 as U+FFFD, the quote, the backslash and control characters escaped,
// everything else as it is.
void AppendJsonEscaped(std::string& out, std::string_view text);
// The same, handed to `sink` in pieces made of about 64 KiB of `text` each,
// so that a large text is never held a second time.
void JsonEscape(std::string_view text, const std::function<void(std::string_view)>& sink);

// "statement 12 (lines 40–43): UPDATE customer SET …": the number, the
// script lines, and the start of the statement's first line.
std::string StatementTitle(int number, int firstLine, int lastLine, std::string_view text);

} // namespace cli
