// The two driver names registered in a test's private ODBC configuration by
// the same step the README's set-up uses (scripts/register-drivers.sh), and
// small readers of the ODBC files for checking what a registration wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nrv::test {

using IniSection = std::vector<std::pair<std::string, std::string>>;

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

struct Registration {
    // The library serving "SQL Server"; FreeTDS when empty.
    std::string sqlServerDriver;
    // Short, so that a test against a silent server ends soon.
    int loginTimeout = 2;
};

// The setup library of this build.
std::string SetupLibraryPath();

// Runs register-drivers.sh with `arguments` against the odbcinst.ini in
// `sysIniDir` (ODBCSYSINI).
CommandResult RunRegisterDrivers(const std::string& arguments,
                                 const std::filesystem::path& sysIniDir);

// Registers "Microsoft Access Driver (*.mdb)" and "SQL Server" in the sandbox
// of this process, replacing what those names held. Fails the test when the
// script does.
void RegisterDrivers(const Registration& registration = {});

// The installer library keeps what it read of the ini files for a while, and
// a write through its own calls is what empties that memory; a file changed
// by another process is seen only after one.
void ForgetCachedIni();

// The keys of `section` in an ini file, in file order (names compared without
// regard to case); empty when the section is missing.
std::optional<IniSection> ReadIniSection(const std::filesystem::path& file,
                                         const std::string& section);

// Runs `command` through the shell; standard input is `input`.
CommandResult RunCommand(const std::string& command, const std::string& input = "");

} // namespace nrv::test
