// The machine-wide store the settings live in: keys named by backslash-separated
// paths under one machine-wide root, each holding named, typed values. Keys are
// opened for one job and closed again, so every caller sees the store as other
// programs left it.
#pragma once

#include "machinestore/StoreKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace machinestore {

// The numbers are those the values have always been typed with, so that a
// type read back compares with the same constants everywhere.
enum class ValueType : std::uint32_t {
    Sz = 1,     // narrow text, stored with its terminating NUL byte
    Binary = 3, // a byte sequence of any length
    Dword = 4,  // a 32-bit number, 4 bytes, least significant byte first
};

// Read: look at a key's values and probe that it exists. Write: set values in
// it and create subkeys under it.
enum class KeyAccess { Read, Write };

struct ValueInfo {
    ValueType type;
    std::size_t size; // bytes of data, the NUL of a text included
};

class MachineStore {
public:
    virtual ~MachineStore() = default;

    // Opens `keyPath` under the root; the empty path opens the root itself.
    // Not open when the key does not exist, or, for Write, when this user may
    // not change the store.
    virtual StoreKey OpenKey(std::string_view keyPath, KeyAccess access) noexcept = 0;

    // The type and size of a value of a key opened for reading; none when the
    // value does not exist.
    virtual std::optional<ValueInfo> QueryValue(const StoreKey& key,
                                                std::string_view valueName) noexcept = 0;
    // The same, with the data copied into `buffer`; none as well when the data
    // is longer than the buffer.
    virtual std::optional<ValueInfo> QueryValue(const StoreKey& key, std::string_view valueName,
                                                std::span<std::uint8_t> buffer) noexcept = 0;

    // Creates the subkey `name` (one level, no backslash) of a key opened for
    // writing, or opens it when it exists. The result is open for reading and
    // writing.
    virtual StoreKey CreateSubKey(const StoreKey& parent, std::string_view name) noexcept = 0;

    // Sets a value of a key opened for writing, replacing a value of any type
    // under that name. A Dword takes exactly 4 bytes.
    virtual bool SetValue(const StoreKey& key, std::string_view valueName, ValueType type,
                          std::span<const std::uint8_t> data) noexcept = 0;
};

} // namespace machinestore
