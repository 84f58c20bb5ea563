// The driver manager on Linux is unixODBC: its configuration is text files,
// which a process may point its own driver manager away from.
#include "odbcenv/OdbcDriverManager.h"

#include "odbcenv/OdbcInstaller.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// What the installer's reading of `file` says of pooling: the driver
// configuration the driver manager is pointed at for "ODBCINST.INI", or any
// file by its absolute path (one whose name holds no "odbcinst").
bool PoolingIsOn(const char* file) {
    char value[32] = {};
    SQLGetPrivateProfileString("ODBC", "Pooling", "0", value, sizeof value, file);
    return TurnsPoolingOn(value);
}

// The configuration as it stands, with "Pooling" of its [ODBC] section made
// "No" by the installer's own writer, which finds the section and the entry
// as the driver manager's reading does ("[ODBC] ; a comment" is that section
// too). The writer takes any path holding "odbcinst" for the machine's
// file, so the copy is made under another name and renamed after; a
// temporary folder whose path holds it is refused. False when the copy could
// not be written whole.
bool WriteCopyWithoutPooling(const std::filesystem::path& from, const std::filesystem::path& dir,
                             const std::filesystem::path& to) {
    const std::filesystem::path work = dir / "unpooled.tmp";
    std::string lower = work.string();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("odbcinst") != std::string::npos) {
        return false;
    }
    std::error_code ec;
    std::filesystem::copy_file(from, work, std::filesystem::copy_options::overwrite_existing, ec);
    // Read back the same way, before the copy takes its name.
    if (ec || !SQLWritePrivateProfileString("ODBC", "Pooling", "No", work.c_str()) ||
        PoolingIsOn(work.c_str())) {
        std::filesystem::remove(work, ec);
        return false;
    }
    std::filesystem::rename(work, to, ec);
    return !ec;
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
    if (!PoolingIsOn("ODBCINST.INI")) {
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
    if (ec || !WriteCopyWithoutPooling(machineFile, dir, copy)) {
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

std::string SystemOdbcFilePath() {
    char folder[4096] = {};
    return std::string(odbcinst_system_file_path(folder)) + "/odbc.ini";
}

std::string DriverOdbcFilePath() {
    char folder[4096] = {};
    char file[4096] = {};
    const std::string machineDir = odbcinst_system_file_path(folder);
    return machineDir + "/" + odbcinst_system_file_name(file);
}

} // namespace odbcenv
