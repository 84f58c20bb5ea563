// RunLock as an flock of the user's ODBC file itself. An flock belongs to the
// open file, so it is not lost when the driver manager of this process opens
// and closes the same file, and it stays with the inode whatever name reached
// it. The file is replaced on every change, so the holder also locks each
// file it puts in place before the rename, and a process that got the lock of
// a file that has since been replaced lets it go and locks the new one.
#pragma once

#include "platform/RunLock.h"
#include "platform/linux/UniqueFd.h"

#include <string>
#include <vector>

namespace platform {

class FileRunLock final : public RunLock {
public:
    // `fd` is the locked file, opened through `path`.
    FileRunLock(std::string path, UniqueFd fd);
    // Closing the descriptors drops the locks.
    ~FileRunLock() override = default;

    std::unique_ptr<OdbcFileEdit> BeginEdit(std::string& error) override;

    // Locks `fd` too, a new file about to take the locked one's place, so
    // that a process that opens the name after the rename waits as well.
    // False when it cannot be locked at once.
    bool Hold(UniqueFd fd);

    const std::string& Path() const { return path_; }
    int Fd() const { return held_.front().Get(); }

private:
    std::string path_;
    std::vector<UniqueFd> held_;
};

} // namespace platform
