// nrvsqldivevi-cli as a shell script runs it: the arguments through the
// shell, no standard input, standard output and error kept in files of the
// test's folder, and the exit status.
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

inline CliResult RunCliIn(const std::filesystem::path& dir, const std::string& args) {
    const auto out = dir / "out.txt";
    const auto err = dir / "err.txt";
    const std::string cmd = std::string(NRV_CLI_PATH) + " " + args + " < /dev/null > " +
                            out.string() + " 2> " + err.string();
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

} // namespace nrv::test
