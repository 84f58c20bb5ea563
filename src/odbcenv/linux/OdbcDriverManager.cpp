// The driver manager on Linux is unixODBC: its configuration is text files,
// which a process may point its own driver manager away from.
#include "odbcenv/OdbcDriverManager.h"

#include "odbcenv/OdbcInstaller.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// unixODBC's own calls that name its driver configuration file and folder,
// and its resolution of the user's ODBC file ($ODBCINI, else .odbc.ini in the
// home folder of the password database), exported by its installer library
// though its header keeps them private.
extern "C" char* odbcinst_system_file_path(char* buffer);
extern "C" char* odbcinst_system_file_name(char* buffer);
extern "C" BOOL _odbcinst_UserINI(char* fileName, BOOL verify);

namespace odbcenv {
namespace {

// The driver manager's own reading of the value: "1", or a text beginning
// with "Y" or "ON", in any case.
bool TurnsPoolingOn(std::string_view value) {
    auto upper = [&](std::size_t i) {
        return i < value.size() ? std::toupper(static_cast<unsigned char>(value[i])) : 0;
    };
    return value.starts_with('1') || upper(0) == 'Y' || (upper(0) == 'O' && upper(1) == 'N');
}

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The configuration as it stands, with every "Pooling" entry of its [ODBC]
// section made "No". False when the copy could not be written whole.
bool WriteCopyWithoutPooling(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from);
    std::ofstream out(to, std::ios::trunc);
    if (!in || !out) {
        return false;
    }
    bool inOdbcSection = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            inOdbcSection = SameName(Trimmed(trimmed.substr(1, trimmed.size() - 2)), "ODBC");
        } else if (inOdbcSection) {
            const auto equals = trimmed.find('=');
            if (equals != std::string::npos &&
                SameName(Trimmed(trimmed.substr(0, equals)), "Pooling")) {
                line = "Pooling = No";
            }
        }
        out << line << '\n';
    }
    out.flush();
    return in.eof() && static_cast<bool>(out);
}

constexpr std::string_view kCopyPrefix = "nrvsqldivevi-odbc-";

// A copy whose process ended by a signal it could not outlive stays in the
// temporary folder; its name holds the process id, so the next run that makes
// one takes away those of this user whose process is gone.
void RemoveCopiesOfEndedProcesses(const std::filesystem::path& temp) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kCopyPrefix)) {
            continue;
        }
        const std::string rest = name.substr(kCopyPrefix.size());
        const auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 ||
            rest.find_first_not_of("0123456789") != dash) {
            continue;
        }
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid()) {
            continue;
        }
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
}

} // namespace

std::filesystem::path PointDriverManagerAtUnpooledCopy(std::string& error) {
    error.clear();
    // unixODBC 2.3 ignores the standard switch: its pooling follows the
    // "Pooling" entry of the driver configuration alone, read again for every
    // new environment, and pooled sessions are handed to later connections
    // across environments, with their temporary tables, settings and open
    // transactions.
    char value[32] = {};
    SQLGetPrivateProfileString("ODBC", "Pooling", "0", value, sizeof value, "ODBCINST.INI");
    if (!TurnsPoolingOn(value)) {
        return {};
    }
    // So the driver manager of this process is given a copy of the
    // configuration that is the machine's in everything but pooling. The
    // folder also stands for the machine's one in the system data sources'
    // file, which it links.
    char folder[4096] = {};
    char file[4096] = {};
    const std::filesystem::path machineDir = odbcinst_system_file_path(folder);
    const std::string fileName = odbcinst_system_file_name(file);

    // The driver manager joins folder and name as text, even a name that is
    // itself absolute ($ODBCINSTINI=/x/y.ini): so must the copy, which then
    // stays inside its own folder and can never be the file it copies.
    const std::filesystem::path machineFile = machineDir.string() + "/" + fileName;
    const std::string why = "connection pooling is on in " + machineFile.string() +
                            " and could not be turned off for this process: ";
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        error = why + "no temporary folder (" + ec.message() + ")";
        return {};
    }
    RemoveCopiesOfEndedProcesses(temp);
    std::string pattern =
        (temp / (std::string(kCopyPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = why + pattern + ": " + std::strerror(errno);
        return {};
    }
    std::filesystem::path dir = pattern;
    std::filesystem::create_symlink(machineDir / "odbc.ini", dir / "odbc.ini", ec);
    const std::filesystem::path copy = (dir.string() + "/" + fileName);
    // A name that climbs out ("../..") would have the copy overwrite another
    // file, perhaps the one it copies.
    const auto inside = copy.lexically_normal().lexically_relative(dir);
    if (inside.empty() || *inside.begin() == "..") {
        ec = std::make_error_code(std::errc::invalid_argument);
    }
    if (!ec) {
        std::filesystem::create_directories(copy.parent_path(), ec);
    }
    if (ec || !WriteCopyWithoutPooling(machineFile, copy)) {
        error = why + "its copy in " + dir.string() + " could not be written";
        std::filesystem::remove_all(dir, ec);
        return {};
    }
    setenv("ODBCSYSINI", dir.c_str(), 1);
    return dir;
}

std::string UserOdbcFilePath() {
    // The installer writes the name into a buffer of the system's longest
    // path; a home folder adds no more than "/.odbc.ini" to that.
    std::vector<char> name(2 * 4096 + 64, '\0');
    _odbcinst_UserINI(name.data(), 0);
    return name.data();
}

} // namespace odbcenv
