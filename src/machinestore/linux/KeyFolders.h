// The one ability of a store that the password protection needs: the folders
// its files live in, so the key file can sit beside them with their
// permissions. A narrow interface, so the protection takes any store that
// has folders and nothing needs to ask which store it was given.
#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace machinestore {

class KeyFolders {
public:
    // Where changes go now, its folder created when missing, with the
    // permissions and group of its store file (those it will get when there
    // is none yet).
    struct WriteTarget {
        std::filesystem::path folder;
        mode_t fileMode;
        gid_t group;
    };

    virtual ~KeyFolders() = default;

    // None when this user can change neither the machine folder nor a copy
    // of their own.
    virtual std::optional<WriteTarget> PrepareWriteTarget() const noexcept = 0;
    // The folders whose files are read, the one looked at first first.
    virtual std::vector<std::filesystem::path> ReadFolders() const = 0;
};

} // namespace machinestore
