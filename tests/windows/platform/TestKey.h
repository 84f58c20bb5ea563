// A registry key of its own for one test, under HKLM or HKCU, removed with
// everything under it when the test ends.
#pragma once

#include <string>
#include <windows.h>

namespace nrv::test {

class TestKey {
public:
    TestKey(HKEY root, const std::string& name);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    HKEY Get() const { return key_; }
    // The key's path under its root.
    const std::string& Path() const { return path_; }

    // The raw value under `subKey`, straight from the registry: its type and
    // bytes; type REG_NONE when it is missing.
    struct Raw {
        DWORD type = REG_NONE;
        std::string data;
    };
    Raw Read(const std::string& subKey, const std::string& value) const;
    bool Exists(const std::string& subKey) const;

    // Lets this process only read the key and what is created under it from
    // now on, as HKLM is for a user who is not an administrator.
    bool MakeReadOnly() const;

private:
    HKEY root_;
    std::string path_;
    HKEY key_ = nullptr;
};

} // namespace nrv::test
