// OdbcFileEdit on Linux: unixODBC's installer rewrites the whole user file in
// place for every key it writes (truncate, then write), so a kill in between
// leaves it cut short and a reader in between sees part of it. Here it is
// pointed ($ODBCINI, which it reads on every call) at a private copy in the
// file's own folder instead, and the result is renamed over the file.
#pragma once

#include "platform/RunLock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace platform {

class FileRunLock;

class OdbcFileCopy final : public OdbcFileEdit {
public:
    // The file `lock` holds must have one name only: a rename would leave
    // another hard link on the old content.
    static std::unique_ptr<OdbcFileEdit> Begin(FileRunLock& lock, std::string& error);
    ~OdbcFileCopy() override;
    OdbcFileCopy(const OdbcFileCopy&) = delete;
    OdbcFileCopy& operator=(const OdbcFileCopy&) = delete;

    const std::string& Before() const override { return before_; }
    const std::string& CopyPath() const override { return copy_; }
    bool Replace(const std::string& text, std::string& error) override;

    // The start of the names of the copies made beside `file`.
    static std::string CopyPrefix(const std::filesystem::path& file);

private:
    OdbcFileCopy(FileRunLock& lock, std::filesystem::path file, const struct stat& info);
    bool MakeCopy(std::string& error);
    void PointInstallerBack() noexcept;

    FileRunLock& lock_;
    std::filesystem::path file_; // the file itself, every symbolic link resolved
    struct stat info_ {};
    std::string before_;
    std::string copy_;
    std::optional<std::string> formerOdbcIni_;
    bool pointed_ = false;
};

} // namespace platform
