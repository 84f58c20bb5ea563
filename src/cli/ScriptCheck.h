// --check, and the warnings a run given --warnings prints first: the
// script's findings as compilers write them, "SCRIPT:LINE: warning: ...".
#pragma once

#include "core/RunRequest.h"
#include "script/ScriptChecker.h"

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace cli {

// Checks the script at `path` and writes its findings to `out`. The exit
// status: 0 without findings, 1 with, 2 when the script could not be read
// (said on `err`).
int CheckScript(const std::string& path, core::ScriptDialect dialect, std::FILE* out,
                std::FILE* err);

// The findings as --split carries them in each statement's object.
nlohmann::ordered_json WarningsJson(const std::vector<script::ScriptWarning>& warnings);

} // namespace cli
