/*
 * Edits an ODBC file by replacing it whole while the caller holds its lock. Begin checks that the
 * path still names the locked file, reads its content and points ODBCINI at a private copy.
 * Replace restores ODBCINI, writes the text to a second temporary file and renames that over the
 * original. The stat data from Begin serve as the file's identity, owner and mode throughout.
 * ODBCINI is shared by the whole process, so other threads see the change until Replace or the
 * destructor undoes it.
 */
#include "platform/linux/OdbcFileCopy.h"

#include "platform/StreamIo.h"
#include "platform/linux/FileRunLock.h"
#include "platform/linux/FileUtil.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr const char* kCopyMark = ".nrvsqldivevi-";

std::string Why(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Reads by offset, so the position of the lock's descriptor neither matters nor moves. End of file
// gives true; on false errno tells why and `text` may hold a part.
bool ReadAll(int fd, std::string& text) {
    text.clear();
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

// A new file beside `file`, named after it and this process, readable by
// this user alone.
UniqueFd MakeTemp(const std::filesystem::path& file, std::string& path) {
    // mkostemp fills in the six X in place, so `pattern` then holds the real name. The process
    // number comes first for RemoveStaleCopies to read back.
    std::string pattern = OdbcFileCopy::CopyPrefix(file) + std::to_string(::getpid()) + "-XXXXXX";
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    path = fd.IsOpen() ? pattern : std::string();
    return fd;
}

// Only the lock's holder makes copies, so under the lock a copy is left over
// from a holder that was killed, unless its process still lives.
void RemoveStaleCopies(const std::filesystem::path& file) {
    const std::string prefix = OdbcFileCopy::CopyPrefix(file);
    const std::string start = std::filesystem::path(prefix).filename().string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(start)) {
            continue;
        }
        // strtol stops at the dash: 4321-aB3xYz gives 4321. A name without a number gives 0 and is
        // left alone.
        const long pid = std::strtol(name.c_str() + start.size(), nullptr, 10);
        struct stat info {};
        // Signal 0 only asks whether the process exists. ESRCH alone means it is gone; EPERM would
        // mean it lives under another user.
        if (pid > 0 && ::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
            errno == ESRCH) {
            ::unlink(entry.path().c_str());
        }
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string OdbcFileCopy::CopyPrefix(const std::filesystem::path& file) {
    return file.string() + kCopyMark;
}

OdbcFileCopy::OdbcFileCopy(FileRunLock& lock, std::filesystem::path file, const struct stat& info)
    : lock_(lock), file_(std::move(file)), info_(info) {}

OdbcFileCopy::~OdbcFileCopy() {
    PointInstallerBack();
    // The copy goes even after a successful Replace, which renames a different file.
    if (!copy_.empty()) {
        ::unlink(copy_.c_str());
    }
}

std::unique_ptr<OdbcFileEdit> OdbcFileCopy::Begin(FileRunLock& lock, std::string& error) {
    const std::string& path = lock.Path();
    struct stat info {};
    if (::fstat(lock.Fd(), &info) != 0) {
        error = Why("cannot look at the ODBC file " + path, errno);
        return nullptr;
    }
    if (info.st_nlink > 1) {
        error = "the ODBC file " + path + " has " + std::to_string(info.st_nlink) +
                " names (hard links); it is only ever replaced whole, which would leave the "
                "other names on the old content";
        return nullptr;
    }
    // A rename onto a symbolic link would replace the link itself, so the resolved path is the one
    // kept. Comparing it with the locked descriptor catches a file swapped in since that was
    // opened.
    std::vector<char> real(PATH_MAX + 1, '\0');
    struct stat now {};
    if (::realpath(path.c_str(), real.data()) == nullptr || ::stat(real.data(), &now) != 0 ||
        !SameFile(now, info)) {
        error = "the ODBC file " + path + " was replaced by another program";
        return nullptr;
    }
    if (info.st_uid != ::geteuid() && ::geteuid() != 0) {
        error = "the ODBC file " + path +
                " belongs to another user, and a file put in its "
                "place could not keep its owner";
        return nullptr;
    }
    std::unique_ptr<OdbcFileCopy> edit(new OdbcFileCopy(lock, real.data(), info));
    if (!ReadAll(lock.Fd(), edit->before_)) {
        error = Why("cannot read the ODBC file " + path, errno);
        return nullptr;
    }
    RemoveStaleCopies(edit->file_);
    // On failure the destructor of `edit` unlinks the copy, whose name is stored before the first
    // write.
    if (!edit->MakeCopy(error)) {
        return nullptr;
    }
    return edit;
}

bool OdbcFileCopy::MakeCopy(std::string& error) {
    UniqueFd fd = MakeTemp(file_, copy_);
    if (!fd.IsOpen()) {
        error =
            Why("cannot make a copy of the ODBC file in " + file_.parent_path().string(), errno);
        return false;
    }
    if (!WriteAll(fd.Get(), before_)) {
        error = Why("cannot write the copy " + copy_ + " of the ODBC file", errno);
        return false;
    }
    // Copied, since setenv may invalidate the pointer from getenv. An empty optional means the
    // variable was unset, not set to nothing.
    if (const char* former = std::getenv("ODBCINI")) {
        formerOdbcIni_ = former;
    }
    pointed_ = ::setenv("ODBCINI", copy_.c_str(), 1) == 0;
    if (!pointed_) {
        error = Why("cannot point the ODBC installer at the copy " + copy_, errno);
    }
    return pointed_;
}

void OdbcFileCopy::PointInstallerBack() noexcept {
    if (!pointed_) {
        return;
    }
    // Cleared so that the destructor, running after Replace, does not overwrite a later value.
    pointed_ = false;
    if (formerOdbcIni_) {
        ::setenv("ODBCINI", formerOdbcIni_->c_str(), 1);
    } else {
        ::unsetenv("ODBCINI");
    }
}

bool OdbcFileCopy::Replace(const std::string& text, std::string& error) {
    PointInstallerBack();
    std::string temp;
    UniqueFd fd = MakeTemp(file_, temp);
    if (!fd.IsOpen()) {
        error = Why("cannot make a new ODBC file in " + file_.parent_path().string(), errno);
        return false;
    }
    // An owner and group that already match need no fchown. It comes before fchmod because a
    // change of owner can clear the set-user-ID and set-group-ID bits.
    const bool owned = (info_.st_uid == ::geteuid() && info_.st_gid == ::getegid()) ||
                       ::fchown(fd.Get(), info_.st_uid, info_.st_gid) == 0;
    // The mask drops the file type: 0100640 becomes 0640. fsync must precede the rename, or a
    // power cut could leave the name on a file without its content.
    const bool written = owned && ::fchmod(fd.Get(), info_.st_mode & 07777) == 0 &&
                         WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
    if (!written) {
        error = owned ? Why("cannot write the new ODBC file " + temp, errno)
                      : Why("cannot give the new ODBC file the owner of " + file_.string(), errno);
        ::unlink(temp.c_str());
        return false;
    }
    struct stat now {};
    // The path must still name the file seen in Begin. After a successful Replace it names the new
    // one, so a second Replace on the same object stops here.
    if (!lock_.Hold(std::move(fd)) || ::stat(file_.c_str(), &now) != 0 || !SameFile(now, info_)) {
        error = "the ODBC file " + file_.string() + " was replaced by another program";
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        error = Why("cannot put the new ODBC file in place of " + file_.string(), errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The new file is in place either way; this only makes the rename
    // survive a power cut.
    SyncFolder(file_.parent_path());
    return true;
}

} // namespace platform
