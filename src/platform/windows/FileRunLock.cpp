// RunLock on Windows: an exclusive LockFileEx on one byte at 2^32, far beyond
// anything the file holds (the system locks ranges past the end), so the
// bytes at its start stay free to read and write. The holder writes its
// process id there as text once it holds the lock, and empties the file again
// before it lets go; a process that finds the byte taken reads that id for
// its notice, 0 when none can be read (in the moment between a holder's lock
// and its write; a holder that was killed leaves its id, which that moment
// can show once, until the next holder writes its own). The system drops the
// lock when the handle closes or the process ends; a second handle of the
// same process waits like any other, so threads take turns too. The lock
// file sits beside the name that stands for the user's data sources, which
// live in the registry: the installer changes them there key by key, with no
// file to replace.
#include "platform/RunLock.h"
#include "platform/windows/WinError.h"

#include <cctype>
#include <climits>
#include <string>

namespace platform {
namespace {

// The locked byte: offset 2^32, length 1.
constexpr DWORD kLockOffsetLow = 0;
constexpr DWORD kLockOffsetHigh = 1;

OVERLAPPED LockedByte() {
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    return at;
}

// Leaves `text` as the whole content of the file. Best effort: a holder that
// cannot write its id still holds the lock, and waiters then say 0.
void ReplaceContent(HANDLE file, const std::string& text) {
    OVERLAPPED start{};
    DWORD written = 0;
    if (!text.empty() &&
        !::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &start)) {
        return;
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(written);
    if (::SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) {
        ::SetEndOfFile(file);
    }
}

// The holder's id from the start of the file: digits ended by a line end, so
// an id cut short by a write under way is not taken for another. 0 when the
// file holds none.
long HolderPid(HANDLE file) {
    char text[32] = {};
    OVERLAPPED start{};
    DWORD read = 0;
    if (!::ReadFile(file, text, sizeof text - 1, &read, &start)) {
        return 0;
    }
    unsigned long long pid = 0;
    DWORD i = 0;
    for (; i < read && i < 10 && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        pid = pid * 10 + static_cast<unsigned long long>(text[i] - '0');
    }
    const bool ended = i > 0 && i < read && (text[i] == '\r' || text[i] == '\n');
    return ended && pid <= static_cast<unsigned long long>(LONG_MAX) ? static_cast<long>(pid) : 0;
}

constexpr const char* kLockFileSuffix = ".nrvsqldivevi-lock";

// The registry's data sources change in place, one key per call.
class RegistryEdit final : public OdbcFileEdit {
public:
    const std::string& Before() const override { return nothing_; }
    const std::string& CopyPath() const override { return nothing_; }
    bool Replace(const std::string&, std::string&) override { return true; }

private:
    std::string nothing_;
};

class FileRunLock final : public RunLock {
public:
    explicit FileRunLock(UniqueHandle file) noexcept : file_(std::move(file)) {}
    std::unique_ptr<OdbcFileEdit> BeginEdit(std::string&) override {
        return std::make_unique<RegistryEdit>();
    }
    ~FileRunLock() override {
        ReplaceContent(file_.Get(), std::string());
        OVERLAPPED at = LockedByte();
        ::UnlockFileEx(file_.Get(), 0, 1, 0, &at);
    }
    FileRunLock(const FileRunLock&) = delete;
    FileRunLock& operator=(const FileRunLock&) = delete;

private:
    UniqueHandle file_;
};

} // namespace

std::unique_ptr<RunLock> RunLock::Acquire(const std::string& odbcFile, const WaitNotice& waiting,
                                          std::string& error) {
    const std::string path = odbcFile + kLockFileSuffix;
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        error = "cannot open the lock file " + path + ": " + WindowsErrorText(::GetLastError());
        return nullptr;
    }
    OVERLAPPED at = LockedByte();
    if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at)) {
        const DWORD busy = ::GetLastError();
        if (busy != ERROR_LOCK_VIOLATION && busy != ERROR_IO_PENDING) {
            error = "cannot lock " + path + ": " + WindowsErrorText(busy);
            return nullptr;
        }
        if (waiting) {
            waiting(HolderPid(file.Get()));
        }
        OVERLAPPED again = LockedByte();
        if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &again)) {
            error = "cannot lock " + path + ": " + WindowsErrorText(::GetLastError());
            return nullptr;
        }
    }
    ReplaceContent(file.Get(), std::to_string(::GetCurrentProcessId()) + "\r\n");
    return std::make_unique<FileRunLock>(std::move(file));
}

} // namespace platform
