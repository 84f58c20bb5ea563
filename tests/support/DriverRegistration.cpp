/*
 * Runs the registration script through the shell and reads the resulting ini files.
 * RunRegisterDrivers builds on RunCommand; RegisterDrivers points it at the sandbox's folder and
 * then calls ForgetCachedIni, because the script writes from another process. ReadIniSection
 * parses the file itself, so the installer library's cache does not affect it.
 */
#include "support/DriverRegistration.h"

#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <strings.h>
#include <sys/wait.h>

namespace nrv::test {

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Dropping \r as well lets files with Windows line ends read the same.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string SetupLibraryPath() {
    return NRV_SETUP_LIBRARY;
}

CommandResult RunCommand(const std::string& command, const std::string& input) {
    TempDir dir("nrvcmd");
    const auto in = dir.WriteFile("in.txt", input);
    const auto out = dir / "out.txt";
    const auto err = dir / "err.txt";
    const std::string line = command + " < " + Quote(in.string()) + " > " + Quote(out.string()) +
                             " 2> " + Quote(err.string());
    const int raw = std::system(line.c_str());
    // The files are read while `dir` still exists. Status -1 means the shell did not exit
    // normally, for example because a signal killed it.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

CommandResult RunRegisterDrivers(const std::string& arguments,
                                 const std::filesystem::path& sysIniDir) {
    // The assignment before the command holds for this run alone; the test's own ODBCSYSINI stays.
    return RunCommand("ODBCSYSINI=" + Quote(sysIniDir.string()) + " bash " +
                      Quote(NRV_REGISTER_SCRIPT) + " " + arguments);
}

void RegisterDrivers(const Registration& registration) {
    std::string arguments = "--force --setup " + Quote(SetupLibraryPath()) + " --login-timeout " +
                            std::to_string(registration.loginTimeout);
    if (!registration.sqlServerDriver.empty()) {
        arguments += " --sql-server-driver " + Quote(registration.sqlServerDriver);
    }
    const CommandResult result = RunRegisterDrivers(arguments, OdbcSandbox::Instance().Dir());
    // A failed assertion returns from this function but not from the calling test, which goes on.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ForgetCachedIni();
}

void ForgetCachedIni() {
    // Counted up so that each call writes a new value.
    static int writes = 0;
    const auto file = OdbcSandbox::Instance().Dir() / "cache-reset.ini";
    SQLWritePrivateProfileString("reset", "count", std::to_string(++writes).c_str(), file.c_str());
}

std::optional<IniSection> ReadIniSection(const std::filesystem::path& file,
                                         const std::string& section) {
    std::ifstream in(file);
    std::optional<IniSection> found;
    bool inside = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            // The section ends at the next header, so a second section of the same name is not
            // merged in.
            if (found) {
                break;
            }
            const std::string name = line.substr(1, line.size() - 2);
            inside = strcasecmp(name.c_str(), section.c_str()) == 0;
            if (inside) {
                // Set even before a key is read, so an empty section differs from a missing one.
                found.emplace();
            }
            continue;
        }
        if (inside) {
            // Split at the first equals sign: "A = b=c" gives "A" and "b=c". A line without one
            // becomes a key with an empty value.
            const auto equals = line.find('=');
            found->emplace_back(Trim(line.substr(0, equals)), equals == std::string::npos
                                                                  ? std::string()
                                                                  : Trim(line.substr(equals + 1)));
        }
    }
    return found;
}

} // namespace nrv::test
