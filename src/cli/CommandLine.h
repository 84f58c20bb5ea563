// The options of nrvsqldivevi-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct CommandLine {
    enum class Mode { Run, Split, Help };
    Mode mode = Mode::Run;
    std::string script;
    // Set when a target was named on the command line; otherwise the saved
    // target is run.
    std::optional<std::string> dsn;
};

struct ParseResult {
    std::optional<CommandLine> options;
    std::string error; // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

const char* UsageText();

} // namespace cli
