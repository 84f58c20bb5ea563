#include "cli/PasswordInput.h"

#include "platform/PasswordPrompt.h"

#include <iostream>

namespace cli {

std::optional<std::string> ReadPassword(const std::string& user, bool fromStdin,
                                        std::string& error) {
    if (fromStdin) {
        std::string line;
        if (!std::getline(std::cin, line) && line.empty()) {
            error = "--password-stdin: no password line on standard input";
            return std::nullopt;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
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
