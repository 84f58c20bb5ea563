// The machine-wide store on Windows: the registry, through its own calls,
// under HKEY_LOCAL_MACHINE.
//
// A user who may not change HKEY_LOCAL_MACHINE (not an administrator, or not
// elevated) gets the same key paths under HKEY_CURRENT_USER instead: a key
// that cannot be opened for writing under the machine root is opened, or
// made, under the user's. Reads look there first, but only while the
// machine's key stays closed to this user's writes: once it is open to them,
// every save goes to it, and the user's key holds an older one. So a standard
// user keeps their own last settings and sees the machine's for whatever
// they never saved, and a later save made with the right is what comes back.
#pragma once

#include "machinestore/MachineStore.h"

#include <windows.h>

namespace machinestore {

class RegistryMachineStore final : public MachineStore {
public:
    // The roots stay the caller's; a null `userRoot` turns the fall-back off.
    explicit RegistryMachineStore(HKEY machineRoot = HKEY_LOCAL_MACHINE,
                                  HKEY userRoot = HKEY_CURRENT_USER) noexcept
        : machineRoot_(machineRoot), userRoot_(userRoot) {}

    StoreKey OpenKey(std::string_view keyPath, KeyAccess access) noexcept override;
    std::optional<ValueInfo> QueryValue(const StoreKey& key,
                                        std::string_view valueName) noexcept override;
    std::optional<ValueInfo> QueryValue(const StoreKey& key, std::string_view valueName,
                                        std::span<std::uint8_t> buffer) noexcept override;
    StoreKey CreateSubKey(const StoreKey& parent, std::string_view name) noexcept override;
    bool SetValue(const StoreKey& key, std::string_view valueName, ValueType type,
                  std::span<const std::uint8_t> data) noexcept override;

private:
    class KeyState;

    const KeyState* StateOf(const StoreKey& key) const noexcept;
    std::optional<ValueInfo> Query(const StoreKey& key, std::string_view valueName,
                                   std::span<std::uint8_t>* buffer) const noexcept;

    HKEY machineRoot_;
    HKEY userRoot_;
};

} // namespace machinestore
