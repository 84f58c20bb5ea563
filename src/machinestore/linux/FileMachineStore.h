// The machine-wide store on Linux: one text file of typed values in a folder
// fixed at build time. Every change is a locked read-modify-write that
// replaces the file atomically, so programs saving at once never lose each
// other's values and a reader always finds a complete file.
//
// A user who may not change the machine folder gets a copy of the store of
// their own: changes go there, and reads look there first, then in the
// machine file. So a standard user still keeps their own last settings, and
// sees the machine's for whatever they never saved.
//
// The namespace is platform, not platform::linux: "linux" is a predefined
// macro in the GNU dialects of C++.
#pragma once

#include "machinestore/MachineStore.h"
#include "machinestore/linux/KeyFolders.h"
#include "machinestore/linux/StoreDocument.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace machinestore {

class FileMachineStore final : public MachineStore, public KeyFolders {
public:
    static constexpr std::string_view kStoreFileName = "machine-store.txt";
    static constexpr std::string_view kLockFileName = "machine-store.lock";

    // This machine's store: the folder fixed at build time, with this user's
    // copy under the home folder the password database names.
    static FileMachineStore ForThisMachine();

    // A store over `machineFolder`. Without `userFolder`, a user who may not
    // change the machine folder cannot change the store at all.
    explicit FileMachineStore(std::filesystem::path machineFolder,
                              std::optional<std::filesystem::path> userFolder = std::nullopt);

    static std::filesystem::path BuildTimeMachineFolder();
    // ~/.local/share/nrvsqldivevi of the effective user, the home folder taken
    // from the password database, never from $HOME; none when it has none.
    static std::optional<std::filesystem::path> UserCopyFolder();

    const std::filesystem::path& MachineFolder() const { return machineFolder_; }
    const std::optional<std::filesystem::path>& UserFolder() const { return userFolder_; }

    // The folders of the store's files, for the key of the saved password.
    std::optional<WriteTarget> PrepareWriteTarget() const noexcept override;
    std::vector<std::filesystem::path> ReadFolders() const override;

    StoreKey OpenKey(std::string_view keyPath, KeyAccess access) noexcept override;
    std::optional<ValueInfo> QueryValue(const StoreKey& key,
                                        std::string_view valueName) noexcept override;
    std::optional<ValueInfo> QueryValue(const StoreKey& key, std::string_view valueName,
                                        std::span<std::uint8_t> buffer) noexcept override;
    StoreKey CreateSubKey(const StoreKey& parent, std::string_view name) noexcept override;
    bool SetValue(const StoreKey& key, std::string_view valueName, ValueType type,
                  std::span<const std::uint8_t> data) noexcept override;

private:
    struct Target {
        std::filesystem::path folder;
        bool userCopy;
    };
    class KeyState;

    bool UsesUserCopy() const;
    std::optional<Target> CurrentTarget() const;
    static bool EnsureFolder(const Target& target);
    static mode_t DefaultFileMode(const Target& target);
    std::vector<StoreDocument> LoadView() const;
    const KeyState* StateOf(const StoreKey& key) const;
    std::optional<ValueInfo> Query(const StoreKey& key, std::string_view valueName,
                                   std::span<std::uint8_t>* buffer) const noexcept;
    // Runs `change` on the target's document under the target's lock and
    // writes the result when it reports a change.
    static bool Modify(const Target& target, const std::function<bool(StoreDocument&)>& change);

    std::filesystem::path machineFolder_;
    std::optional<std::filesystem::path> userFolder_;
};

} // namespace machinestore
