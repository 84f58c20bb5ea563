/*
 * Gives a test a randomly named registry key and looks at it with plain Windows calls, independent
 * of the store under test. The constructor makes the key and keeps one full-access handle, which
 * the reading methods use as the root for their subkey paths. MakeReadOnly builds a read-only
 * access list and applies it to the whole tree through that same handle, so opens made afterwards
 * are checked against it. The destructor closes the handle and then deletes the tree by its path.
 */
#include "TestKey.h"

#include <aclapi.h>
#include <random>
#include <stdexcept>

namespace nrv::test {

TestKey::TestKey(HKEY root, const std::string& name) : root_(root) {
    std::mt19937_64 random{std::random_device{}()};
    path_ = "SOFTWARE\\NrvTests\\" + name + "." + std::to_string(random() % 1000000000);
    // Creating also succeeds when the key exists already, so the random name is what keeps tests
    // apart. If this throws, the destructor does not run, and there is no open handle to close.
    if (::RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &key_, nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create test key " + path_);
    }
}

TestKey::~TestKey() {
    ::RegCloseKey(key_);
    ::RegDeleteTreeA(root_, path_.c_str());
}

TestKey::Raw TestKey::Read(const std::string& subKey, const std::string& value) const {
    Raw raw;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(key_, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return raw;
    }
    DWORD size = 0;
    DWORD type = REG_NONE;
    // Asked first without a buffer, which gives the size and type only; the second query fetches
    // the bytes. The type leaves REG_NONE only when the value exists, so an empty value can be
    // told from a missing one.
    if (::RegQueryValueExA(key, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        raw.data.resize(size);
        ::RegQueryValueExA(key, value.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(raw.data.data()), &size);
        raw.data.resize(size);
        raw.type = type;
    }
    ::RegCloseKey(key);
    return raw;
}

bool TestKey::Exists(const std::string& subKey) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(key_, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

namespace {

// Sets `acl` on `key` and on every key under it: the registry does not hand a
// changed DACL down to the subkeys that exist already.
bool SetTreeAcl(HKEY key, PACL acl) {
    // The protected flag cuts off entries inherited from the parent key; with them, rights granted
    // higher up would still allow writing.
    if (::SetSecurityInfo(key, SE_REGISTRY_KEY,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, acl, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each turn because the call overwrites it with the length of the name found. A
        // key name has at most 255 characters, so 256 leaves room for the NUL.
        DWORD length = sizeof name;
        if (::RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return true;
        }
        HKEY sub = nullptr;
        // Reading is needed to list the next level, WRITE_DAC to replace its access list.
        if (::RegOpenKeyExA(key, name, 0, KEY_READ | WRITE_DAC, &sub) != ERROR_SUCCESS) {
            return false;
        }
        const bool done = SetTreeAcl(sub, acl);
        ::RegCloseKey(sub);
        if (!done) {
            return false;
        }
    }
}

} // namespace

bool TestKey::MakeReadOnly() const {
    // Everyone may read the keys and, inherited, those made later; nobody may
    // change them.
    EXPLICIT_ACCESS_A access{};
    char everyone[] = "EVERYONE";
    access.grfAccessPermissions = KEY_READ;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = everyone;
    PACL acl = nullptr;
    // No old list is passed in, so the new one holds this single entry and whatever it does not
    // grant is refused.
    if (::SetEntriesInAclA(1, &access, nullptr, &acl) != ERROR_SUCCESS) {
        return false;
    }
    const bool done = SetTreeAcl(key_, acl);
    ::LocalFree(acl);
    return done;
}

} // namespace nrv::test
