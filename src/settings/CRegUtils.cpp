// Reads check the value's type before using its data, so a value of another
// type under the same name reads as absent rather than as garbage.
#include "settings/CRegUtils.h"

#include <algorithm>
#include <array>

namespace settings {

using machinestore::KeyAccess;
using machinestore::StoreKey;
using machinestore::ValueType;

namespace {

// The shared tail of the three typed writers, which only differ in how they turn a value into
// bytes. The key path is made first, so a write to a key that does not exist yet works. Keys
// created here stay even when setting the value then fails, and the caller just gets false.
bool WriteValue(machinestore::MachineStore& store, std::string_view keyPath,
                std::string_view valueName, ValueType type, std::span<const std::uint8_t> data) {
    if (!CRegUtils::CreateKeyPath(store, keyPath)) {
        return false;
    }
    StoreKey key = store.OpenKey(keyPath, KeyAccess::Write);
    if (!key.IsOpen()) {
        return false;
    }
    bool set = store.SetValue(key, valueName, type, data);
    key.Close();
    return set;
}

} // namespace

CRegUtils::~CRegUtils() = default;

std::int32_t CRegUtils::ReadDword(machinestore::MachineStore& store, std::string_view keyPath,
                                  std::string_view valueName, std::int32_t defaultValue) {
    StoreKey key = store.OpenKey(keyPath, KeyAccess::Read);
    if (!key.IsOpen()) {
        return defaultValue;
    }
    std::array<std::uint8_t, 4> data{};
    auto info = store.QueryValue(key, valueName, data);
    key.Close();
    if (!info || info->type != ValueType::Dword) {
        return defaultValue;
    }
    // The lowest byte comes first, whatever the byte order of the machine, and WriteDword stores
    // it the same way. Bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        number |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(number);
}

std::string CRegUtils::ReadString(machinestore::MachineStore& store, std::string_view keyPath,
                                  std::string_view valueName, const char* defaultValue) {
    std::string fallback = defaultValue != nullptr ? defaultValue : "";
    StoreKey key = store.OpenKey(keyPath, KeyAccess::Read);
    if (!key.IsOpen()) {
        return fallback;
    }
    // Asked without a buffer first, to learn the type and the size; the second query then fills a
    // buffer of that size.
    auto info = store.QueryValue(key, valueName);
    if (!info || info->type != ValueType::Sz) {
        return fallback;
    }
    std::vector<std::uint8_t> data(info->size);
    auto read = store.QueryValue(key, valueName, data);
    key.Close();
    if (!read) {
        return fallback;
    }
    // The search is bounded by the size the second query gave, so a text stored without a NUL is
    // taken whole. Bytes 61 62 00 63 give "ab".
    auto end = std::find(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(read->size),
                         std::uint8_t{0});
    std::string text(data.begin(), end);
    // A stored empty text cannot be told from a missing one: after WriteString with "", a read
    // with default "x" gives "x".
    return text.empty() ? fallback : text;
}

std::optional<std::vector<std::uint8_t>> CRegUtils::ReadBinary(machinestore::MachineStore& store,
                                                               std::string_view keyPath,
                                                               std::string_view valueName) {
    StoreKey key = store.OpenKey(keyPath, KeyAccess::Read);
    if (!key.IsOpen()) {
        return std::nullopt;
    }
    auto info = store.QueryValue(key, valueName);
    if (!info || info->type != ValueType::Binary) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(info->size);
    auto read = store.QueryValue(key, valueName, data);
    // The type is checked again because the value may have been replaced between the two queries.
    if (!read || read->type != ValueType::Binary) {
        return std::nullopt;
    }
    // Cuts the buffer to what was really read. An empty sequence still comes back as a value, not
    // as nullopt, and SaveProtected and LoadProtected rely on that difference.
    data.resize(read->size);
    return data;
}

bool CRegUtils::CreateKeyPath(machinestore::MachineStore& store, std::string_view keyPath) {
    // When the whole path already opens for writing, no level has to be looked at.
    if (StoreKey whole = store.OpenKey(keyPath, KeyAccess::Write); whole.IsOpen()) {
        return true;
    }
    std::vector<std::string_view> components;
    for (std::size_t start = 0; start < keyPath.size();) {
        // Without a further backslash find gives npos, which min turns into the end of the path.
        // "A\B" gives "A" (0 to 1) and "B" (2 to 3); a trailing backslash adds no empty component.
        std::size_t end = std::min(keyPath.find('\\', start), keyPath.size());
        components.push_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    // Each missing level is created under its parent, so only the parent of a
    // missing key needs write access; keys that exist are only looked at.
    std::string pathSoFar;
    // Trails pathSoFar by one level and has no backslash at its end. At "B" of "A\B", pathSoFar is
    // "A\B" and parentPath is "A".
    std::string parentPath;
    for (std::string_view component : components) {
        pathSoFar += component;
        if (StoreKey existing = store.OpenKey(pathSoFar, KeyAccess::Read); existing.IsOpen()) {
            existing.Close();
            parentPath = pathSoFar;
            pathSoFar += '\\';
            continue;
        }
        StoreKey parent = store.OpenKey(parentPath, KeyAccess::Write);
        // A failure part way leaves the levels created so far in place; a later call finds them
        // and goes on from there.
        if (!parent.IsOpen()) {
            return false;
        }
        StoreKey created = store.CreateSubKey(parent, component);
        if (!created.IsOpen()) {
            return false;
        }
        created.Close();
        parent.Close();
        parentPath = pathSoFar;
        pathSoFar += '\\';
    }
    return true;
}

bool CRegUtils::WriteDword(machinestore::MachineStore& store, std::string_view keyPath,
                           std::string_view valueName, std::int32_t value) {
    // Shifted as unsigned, so a negative number keeps its bit pattern: -2 becomes 0xFFFFFFFE and
    // is stored as FE FF FF FF, which ReadDword turns back into -2.
    auto number = static_cast<std::uint32_t>(value);
    std::array<std::uint8_t, 4> data{};
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return WriteValue(store, keyPath, valueName, ValueType::Dword, data);
}

bool CRegUtils::WriteString(machinestore::MachineStore& store, std::string_view keyPath,
                            std::string_view valueName, std::string_view value) {
    std::vector<std::uint8_t> data(value.begin(), value.end());
    // "ab" is stored as 61 62 00. A NUL inside the value is stored too, but ReadString stops at
    // it.
    data.push_back(0);
    return WriteValue(store, keyPath, valueName, ValueType::Sz, data);
}

bool CRegUtils::WriteBinary(machinestore::MachineStore& store, std::string_view keyPath,
                            std::string_view valueName, std::span<const std::uint8_t> bytes) {
    return WriteValue(store, keyPath, valueName, ValueType::Binary, bytes);
}

} // namespace settings
