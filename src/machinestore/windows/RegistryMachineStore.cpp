#include "machinestore/windows/RegistryMachineStore.h"

#include <string>

namespace machinestore {
namespace {

// A key this store opened; closed with its owner.
class OpenedKey {
public:
    OpenedKey() noexcept = default;
    OpenedKey(OpenedKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    OpenedKey& operator=(OpenedKey&& other) noexcept {
        if (this != &other) {
            Reset(other.key_);
            other.key_ = nullptr;
        }
        return *this;
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    ~OpenedKey() { Reset(); }

    HKEY Get() const noexcept { return key_; }
    HKEY* Out() noexcept {
        Reset();
        return &key_;
    }
    void Reset(HKEY key = nullptr) noexcept {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
        key_ = key;
    }

private:
    HKEY key_ = nullptr;
};

LSTATUS Open(HKEY root, const std::string& path, REGSAM access, OpenedKey& key) {
    return ::RegOpenKeyExA(root, path.c_str(), 0, access, key.Out());
}

} // namespace

// A key opened for reading holds the machine's key alone when this user may
// change it, else the key of each root that has it, the user's first; one
// opened for writing holds the one key writes go to.
class RegistryMachineStore::KeyState final : public StoreKey::State {
public:
    const RegistryMachineStore* owner = nullptr;
    bool writable = false;
    OpenedKey first;
    OpenedKey second;
};

const RegistryMachineStore::KeyState*
RegistryMachineStore::StateOf(const StoreKey& key) const noexcept {
    auto* state = dynamic_cast<const KeyState*>(key.Get());
    return state != nullptr && state->owner == this ? state : nullptr;
}

StoreKey RegistryMachineStore::OpenKey(std::string_view keyPath, KeyAccess access) noexcept {
    try {
        const std::string path(keyPath);
        auto state = std::make_unique<KeyState>();
        state->owner = this;
        if (access == KeyAccess::Read) {
            // Where this user may change the machine's key, every write goes
            // there: a key of the user's from a save made without that right
            // is out of date, and is not looked at.
            if (Open(machineRoot_, path, KEY_READ | KEY_WRITE, state->first) == ERROR_SUCCESS) {
                return StoreKey(std::move(state));
            }
            if (userRoot_ != nullptr) {
                Open(userRoot_, path, KEY_READ, state->first);
            }
            Open(machineRoot_, path, KEY_READ, state->second);
            if (state->first.Get() == nullptr && state->second.Get() == nullptr) {
                return {};
            }
            return StoreKey(std::move(state));
        }
        state->writable = true;
        const LSTATUS machine = Open(machineRoot_, path, KEY_WRITE, state->first);
        if (machine == ERROR_SUCCESS) {
            return StoreKey(std::move(state));
        }
        if (userRoot_ == nullptr) {
            return {};
        }
        // This user's own key of the path takes the change when the machine's
        // cannot: one made here once the machine refused to, and one made now
        // when the machine has the key but this user may not change it, so a
        // value written where the machine has the key reads back.
        if (Open(userRoot_, path, KEY_READ | KEY_WRITE, state->first) == ERROR_SUCCESS) {
            return StoreKey(std::move(state));
        }
        if (machine == ERROR_ACCESS_DENIED &&
            ::RegCreateKeyExA(userRoot_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, state->first.Out(),
                              nullptr) == ERROR_SUCCESS) {
            return StoreKey(std::move(state));
        }
        return {};
    } catch (...) {
        return {};
    }
}

std::optional<ValueInfo>
RegistryMachineStore::Query(const StoreKey& key, std::string_view valueName,
                            std::span<std::uint8_t>* buffer) const noexcept {
    try {
        const KeyState* state = StateOf(key);
        if (state == nullptr) {
            return std::nullopt;
        }
        const std::string name(valueName);
        for (const OpenedKey* candidate : {&state->first, &state->second}) {
            if (candidate->Get() == nullptr) {
                continue;
            }
            DWORD type = 0;
            DWORD size = buffer != nullptr ? static_cast<DWORD>(buffer->size()) : 0;
            const LSTATUS status =
                ::RegQueryValueExA(candidate->Get(), name.c_str(), nullptr, &type,
                                   buffer != nullptr ? buffer->data() : nullptr, &size);
            if (status == ERROR_FILE_NOT_FOUND) {
                continue;
            }
            if (status != ERROR_SUCCESS) {
                return std::nullopt;
            }
            return ValueInfo{static_cast<ValueType>(type), size};
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ValueInfo> RegistryMachineStore::QueryValue(const StoreKey& key,
                                                          std::string_view valueName) noexcept {
    return Query(key, valueName, nullptr);
}

std::optional<ValueInfo> RegistryMachineStore::QueryValue(const StoreKey& key,
                                                          std::string_view valueName,
                                                          std::span<std::uint8_t> buffer) noexcept {
    return Query(key, valueName, &buffer);
}

StoreKey RegistryMachineStore::CreateSubKey(const StoreKey& parent,
                                            std::string_view name) noexcept {
    try {
        const KeyState* parentState = StateOf(parent);
        if (parentState == nullptr || !parentState->writable || name.empty() ||
            name.find('\\') != std::string_view::npos) {
            return {};
        }
        auto state = std::make_unique<KeyState>();
        state->owner = this;
        state->writable = true;
        const std::string subKey(name);
        if (::RegCreateKeyExA(parentState->first.Get(), subKey.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, state->first.Out(),
                              nullptr) != ERROR_SUCCESS) {
            return {};
        }
        return StoreKey(std::move(state));
    } catch (...) {
        return {};
    }
}

bool RegistryMachineStore::SetValue(const StoreKey& key, std::string_view valueName, ValueType type,
                                    std::span<const std::uint8_t> data) noexcept {
    try {
        const KeyState* state = StateOf(key);
        if (state == nullptr || !state->writable ||
            (type == ValueType::Dword && data.size() != 4)) {
            return false;
        }
        const std::string name(valueName);
        return ::RegSetValueExA(state->first.Get(), name.c_str(), 0, static_cast<DWORD>(type),
                                data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

} // namespace machinestore
