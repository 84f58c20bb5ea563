// Operations on the values of the machine-wide store, one job per call: each
// opens the keys it needs and closes them before it returns. They never throw
// and never report: a read that fails gives the caller's default, a write that
// fails gives false.
#pragma once

#include "machinestore/MachineStore.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class CRegUtils {
public:
    virtual ~CRegUtils();

    // The stored 32-bit number; `defaultValue` when the key or the value is
    // missing, or the value is not a number.
    static std::int32_t ReadDword(machinestore::MachineStore& store, std::string_view keyPath,
                                  std::string_view valueName, std::int32_t defaultValue);

    // The stored text up to its first NUL; `defaultValue` (null counts as the
    // empty text) when it is missing, not a text, or empty.
    static std::string ReadString(machinestore::MachineStore& store, std::string_view keyPath,
                                  std::string_view valueName, const char* defaultValue);

    // The stored bytes; none when missing or not a byte sequence.
    static std::optional<std::vector<std::uint8_t>> ReadBinary(machinestore::MachineStore& store,
                                                               std::string_view keyPath,
                                                               std::string_view valueName);

    // Makes every key of `keyPath` exist, creating the missing ones one level
    // at a time, each under its parent. True when the whole path exists.
    static bool CreateKeyPath(machinestore::MachineStore& store, std::string_view keyPath);

    // Create the key path, then set the value, replacing one of another type.
    static bool WriteDword(machinestore::MachineStore& store, std::string_view keyPath,
                           std::string_view valueName, std::int32_t value);
    // Stores the text with its terminating NUL, so the empty text takes one byte.
    static bool WriteString(machinestore::MachineStore& store, std::string_view keyPath,
                            std::string_view valueName, std::string_view value);
    static bool WriteBinary(machinestore::MachineStore& store, std::string_view keyPath,
                            std::string_view valueName, std::span<const std::uint8_t> bytes);
};

} // namespace settings
