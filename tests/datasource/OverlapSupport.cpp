#include "OverlapSupport.h"

#include "datasource/TempDataSource.h"
#include "support/OdbcSandbox.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nrv::test {
namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

// Every section of an ini file with its keys, in one pass over the file.
Sections ReadIni(const std::filesystem::path& file) {
    Sections sections;
    std::ifstream in(file);
    std::string line;
    IniSection* current = nullptr;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            current = &sections[line.substr(1, line.size() - 2)];
        } else if (const auto equals = line.find('='); current && equals != std::string::npos) {
            current->emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
        } else {
            // A line cut short by a rewrite that did not finish.
            sections["(broken line) " + line];
        }
    }
    return sections;
}

// What the user's file must still hold however the runs met: `count` data
// sources of the user's own, written as a user would keep them.
Sections WriteUsersDataSources(int count) {
    Sections sections;
    std::ofstream out(OdbcSandbox::Instance().OdbcIni(), std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        const std::string name = "UserSource" + std::to_string(i);
        const IniSection keys = {
            {"Driver", "SQL Server"},
            {"Database", "/srv/data/source" + std::to_string(i) + ".db"},
            {"Description", "the user's own data source number " + std::to_string(i)}};
        out << "[" << name << "]\n";
        for (const auto& [key, value] : keys) {
            out << key << " = " << value << "\n";
        }
        out << "\n";
        sections[name] = keys;
    }
    return sections;
}

// The sections of `expected` that the file lost or changed, and any section
// besides those and the temporary data source.
std::vector<std::string> Damage(const Sections& expected) {
    std::vector<std::string> damage;
    const Sections found = ReadIni(OdbcSandbox::Instance().OdbcIni());
    for (const auto& [name, keys] : expected) {
        const auto at = found.find(name);
        if (at == found.end()) {
            damage.push_back("lost " + name);
        } else if (at->second != keys) {
            damage.push_back("changed " + name);
        }
    }
    for (const auto& entry : found) {
        if (!expected.contains(entry.first) && entry.first != datasource::TempDataSourceName) {
            damage.push_back("unexpected " + entry.first);
        }
    }
    return damage;
}

// nrvsqldivevi-cli started in the background, its output in files of `dir`.
Cli StartCli(const std::vector<std::string>& arguments, const TempDir& dir,
             const std::string& tag) {
    Cli cli{-1, dir / (tag + ".out"), dir / (tag + ".err")};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, cli.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, cli.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> words = {NRV_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Every signal at its default and none blocked, whatever this process
    // was started with: a SIGINT ignored from the start would stay ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&cli.pid, NRV_CLI_PATH, &files, &attributes, argv.data(), environ) != 0) {
        cli.pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return cli;
}

int Wait(const Cli& cli) {
    int status = 0;
    while (waitpid(cli.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "?";
}
} // namespace nrv::test
