// Whole command-line runs that meet over the user's ODBC file, and what the
// file holds afterwards: the helpers of the suites that start such runs.
#pragma once

#include "support/DriverRegistration.h"
#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nrv::test {

using Sections = std::map<std::string, IniSection>;

// Every section of an ini file with its keys, in one pass over the file; a
// line that is neither gives a "(broken line) ..." section.
Sections ReadIni(const std::filesystem::path& file);

// Writes `count` data sources of the user's own into the sandbox's ODBC
// file, as a user would keep them, and gives them.
Sections WriteUsersDataSources(int count);

// The sections of `expected` that the sandbox's file lost or changed, and
// any section besides those and the temporary data source.
std::vector<std::string> Damage(const Sections& expected);

struct Cli {
    pid_t pid = -1;
    std::filesystem::path out;
    std::filesystem::path err;
};

// nrvsqldivevi-cli started in the background with every signal at its
// default, its output in files of `dir` named after `tag`.
Cli StartCli(const std::vector<std::string>& arguments, const TempDir& dir, const std::string& tag);
int Wait(const Cli& cli);
// "exit N" or "signal N".
std::string ExitText(int status);

} // namespace nrv::test
