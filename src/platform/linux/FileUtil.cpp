// Thin wrappers over the POSIX calls, retried on EINTR where a signal can cut
// them short.
#include "platform/linux/FileUtil.h"

#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A write may take fewer bytes than asked: of 10,000 bytes with 4,096 taken, the next turn offers
// the remaining 5,904. EINTR means that nothing was taken, so the same range is offered again.
// Zero bytes succeed without a call.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The size is never asked for beforehand: the loop reads until read gives 0, so 20,000 bytes
// arrive as at most 8,192 at a time. A folder opens but fails at the first read, and an error
// midway drops what was gathered.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file,
                                         std::error_code& error) {
    error.clear();
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    std::string content;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error.assign(errno, std::generic_category());
            return std::nullopt;
        }
        if (n == 0) {
            return content;
        }
        content.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::filesystem::path> WriteDurableTempFile(const std::filesystem::path& folder,
                                                          std::string_view prefix,
                                                          std::span<const std::uint8_t> bytes,
                                                          mode_t mode, gid_t group) {
    std::string pattern = (folder / prefix).string() + "XXXXXX";
    // mkostemp overwrites the six X's in place, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.IsOpen()) {
        return std::nullopt;
    }
    std::filesystem::path created(name.data());
    // mkostemp creates the file 0600; set the wanted mode explicitly so the
    // umask does not decide who may read it. A group this user may not give
    // stays the creator's own. Both are set before any byte is written.
    bool ok = ::fchmod(fd.Get(), mode) == 0;
    if (ok) {
        static_cast<void>(::fchown(fd.Get(), static_cast<uid_t>(-1), group));
    }
    // The short circuit skips the write once fchmod has failed, and the flush once the write has;
    // each such failure ends in the unlink below.
    ok = ok && WriteAll(fd.Get(), bytes.data(), bytes.size()) && ::fsync(fd.Get()) == 0;
    fd.Reset();
    if (!ok) {
        ::unlink(created.c_str());
        return std::nullopt;
    }
    return created;
}

// Flushing a file does not by itself flush its name in the folder, so a caller that renames a file
// from WriteDurableTempFile into place calls this after the rename.
bool SyncFolder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.IsOpen() && ::fsync(fd.Get()) == 0;
}

bool CanCreateFilesIn(const std::filesystem::path& folder) {
    std::filesystem::path probe = folder;
    std::error_code ec;
    // With only /a existing, /a/b/c climbs to /a and tests that. The root is its own parent, which
    // ends the climb.
    while (!std::filesystem::exists(probe, ec)) {
        if (!probe.has_parent_path() || probe.parent_path() == probe) {
            return false;
        }
        probe = probe.parent_path();
    }
    // Making an entry takes both write and search permission, and AT_EACCESS checks them for the
    // effective user, as a real create would.
    return std::filesystem::is_directory(probe, ec) &&
           ::faccessat(AT_FDCWD, probe.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace platform
