#include "cli/PasswordInput.h"

#include "core/WipeSecret.h"
#include "platform/PasswordPrompt.h"
#include "platform/StreamIo.h"

namespace cli {
namespace {

// Moves the password out of `line` and wipes what the move leaves there (a
// short text lives inside the string object itself and is copied, not moved).
std::optional<std::string> HandOver(std::string& line) {
    std::optional<std::string> password(std::move(line));
    core::WipeSecret(line);
    return password;
}

// Reads one line of standard input a byte at a time: nothing of the password
// stays in a stream buffer, and nothing after the line is consumed. The line
// grows into a fresh buffer and the old one is wiped, so no copy is left
// behind. False when no byte came, or reading failed.
bool ReadStdinLine(std::string& line) {
    line.reserve(128);
    bool got = false;
    char c = 0;
    long n = 0;
    while ((n = platform::ReadSome(0, &c, 1)) == 1) {
        got = true;
        if (c == '\n') {
            break;
        }
        if (line.size() == line.capacity()) {
            std::string bigger;
            bigger.reserve(line.capacity() * 2);
            bigger.append(line);
            core::WipeSecret(line);
            line.swap(bigger);
        }
        line += c;
    }
    return got && n >= 0;
}

} // namespace

std::optional<std::string> ReadPassword(const std::string& user, bool fromStdin,
                                        std::string& error) {
    if (fromStdin) {
        std::string line;
        if (!ReadStdinLine(line)) {
            core::WipeSecret(line);
            error = "--password-stdin: no password line on standard input";
            return std::nullopt;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return HandOver(line);
    }
    std::string why;
    auto typed = platform::ReadHiddenLine("Password for " + user + ": ", why);
    if (!typed) {
        error = why == "no terminal" ? "no terminal to ask for the password of " + user +
                                           "; give it on standard input with --password-stdin"
                                     : why;
    }
    return typed;
}

} // namespace cli
