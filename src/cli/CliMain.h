// The program nrvsqldivevi-cli as a function: the arguments, the streams to
// write to and where the saved settings come from are given to it.
#pragma once

#include "settings/SavedSettings.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cli {

struct CliContext {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // Reads the saved settings; called only for a run of the saved target,
    // which never writes them.
    std::function<settings::SavedSettings()> loadSettings;
    // Notes on stored settings that are there but read as their defaults;
    // asked for with loadSettings when set.
    std::function<std::vector<std::string>()> unreadableSettings;
    // False when the dialog has never saved settings on this machine; unset,
    // they count as saved.
    std::function<bool()> anythingSaved{};
};

// Runs the program and gives its exit status.
int RunCli(const std::vector<std::string>& args, const CliContext& ctx);

} // namespace cli
