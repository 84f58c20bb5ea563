// nrvsqldivevi-cli as a shell script runs it: the arguments through the
// shell, standard input from a file (none unless one is given), standard
// output and error kept in files of the test's folder, and the exit status.
#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace nrv::test {

struct CliResult {
    int status = -1; // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

inline CliResult RunCliIn(const std::filesystem::path& dir, const std::string& args,
                          const std::filesystem::path& input = "/dev/null") {
    const auto out = dir / "out.txt";
    const auto err = dir / "err.txt";
    const std::string cmd = std::string(NRV_CLI_PATH) + " " + args + " < " + input.string() +
                            " > " + out.string() + " 2> " + err.string();
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

// The program on `script`, written to a file of `dir`, after `args`.
inline CliResult RunScriptIn(const TempDir& dir, const std::string& args,
                             const std::string& script) {
    return RunCliIn(dir.Path(), args + " " + dir.WriteFile("s.sql", script).string());
}

} // namespace nrv::test
