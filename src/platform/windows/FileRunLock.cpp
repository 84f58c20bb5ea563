// RunLock on Windows: an exclusive LockFileEx on the whole lock file. The
// system drops it when the handle closes or the process ends; a second handle
// of the same process waits like any other, so threads take turns too. The
// holder of a Windows file lock cannot be asked for, so the notice says 0.
#include "platform/RunLock.h"
#include "platform/windows/WinError.h"

namespace platform {
namespace {

class FileRunLock final : public RunLock {
public:
    explicit FileRunLock(UniqueHandle file) noexcept : file_(std::move(file)) {}
    ~FileRunLock() override {
        OVERLAPPED whole{};
        ::UnlockFileEx(file_.Get(), 0, MAXDWORD, MAXDWORD, &whole);
    }
    FileRunLock(const FileRunLock&) = delete;
    FileRunLock& operator=(const FileRunLock&) = delete;

private:
    UniqueHandle file_;
};

} // namespace

std::unique_ptr<RunLock> RunLock::Acquire(const std::string& path, const WaitNotice& waiting,
                                          std::string& error) {
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        error = "cannot open the lock file " + path + ": " + WindowsErrorText(::GetLastError());
        return nullptr;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        const DWORD busy = ::GetLastError();
        if (busy != ERROR_LOCK_VIOLATION && busy != ERROR_IO_PENDING) {
            error = "cannot lock " + path + ": " + WindowsErrorText(busy);
            return nullptr;
        }
        if (waiting) {
            waiting(0);
        }
        OVERLAPPED again{};
        if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &again)) {
            error = "cannot lock " + path + ": " + WindowsErrorText(::GetLastError());
            return nullptr;
        }
    }
    return std::make_unique<FileRunLock>(std::move(file));
}

} // namespace platform
