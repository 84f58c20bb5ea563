// A machine store in a temporary folder, with a machine identity of its own and
// the password protection over it, wired the way the programs wire theirs.
#pragma once

#include "machinestore/linux/FileMachineStore.h"
#include "machinestore/linux/SodiumPasswordProtector.h"
#include "machinestore/linux/StoreDocument.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nrv::test {

class TempStore {
public:
    enum class UserCopy { None, UnderHome };

    explicit TempStore(UserCopy userCopy = UserCopy::None);

    std::filesystem::path MachineFolder() const { return dir.Path() / "machine"; }
    // The home folder the user copy lives under, when there is one.
    std::filesystem::path Home() const { return dir.Path() / "home"; }
    std::filesystem::path UserFolder() const { return Home() / ".local/share/nrvsqldivevi"; }
    std::filesystem::path MachineIdFile() const { return dir.Path() / "machine-id"; }
    std::filesystem::path StoreFile() const {
        return MachineFolder() / machinestore::FileMachineStore::kStoreFileName;
    }

    // The machine store file parsed; none when it is missing or damaged.
    std::optional<machinestore::StoreDocument> Document() const;

    TempDir dir{"nrvstore"};
    machinestore::FileMachineStore store;
    machinestore::SodiumPasswordProtector protector;
};

// The store file of `folder` parsed; none when it is missing or damaged.
std::optional<machinestore::StoreDocument> ParseStoreFile(const std::filesystem::path& folder);

// The permission bits of a file or folder; 0 when it does not exist.
mode_t ModeOf(const std::filesystem::path& path);

// The sorted names of the entries of `folder` that begin with `prefix`.
std::vector<std::string> FileNames(const std::filesystem::path& folder,
                                   const std::string& prefix = "");

} // namespace nrv::test
