// Readers take no lock: a writer only ever renames a complete file into place,
// so a reader opens either the old file or the new one. Writers serialise on
// an flock of a separate lock file, because the store file itself is replaced
// on every write and a lock on it would be lost with it.
#include "machinestore/linux/FileMachineStore.h"

#include "platform/linux/FileUtil.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace machinestore {

namespace {

constexpr mode_t kMachineFolderMode = 0755;
constexpr mode_t kMachineFileMode = 0644;
constexpr mode_t kUserFolderMode = 0700;
constexpr mode_t kUserFileMode = 0600;

// Names both the temporary file Modify writes and the leftovers RemoveLeftoverTemps deletes. The
// two must agree, or the files of writers that died would pile up.
std::string TempPrefix() {
    return std::string(FileMachineStore::kStoreFileName) + ".tmp";
}

// A missing, unreadable or unparsable file reads as an empty document, so a reader finds no keys
// there instead of an error. Modify does not load through this, because a writer has to tell those
// cases apart before it replaces the file.
StoreDocument LoadDocument(const std::filesystem::path& folder) {
    std::error_code ec;
    auto text = platform::ReadWholeFile(folder / FileMachineStore::kStoreFileName, ec);
    if (!text) {
        return {};
    }
    auto doc = StoreDocument::Parse(*text);
    return doc ? std::move(*doc) : StoreDocument();
}

// Renames a store file that cannot be parsed to a name with the current time,
// so that nothing a person might still want is overwritten.
bool KeepAside(const std::filesystem::path& file) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string base = file.string() + ".corrupt-" + stamp;
    std::string aside = base;
    std::error_code ec;
    // A rename would silently replace an existing file. The stamp counts whole seconds, so a
    // second bad file set aside within the same second gets "-2" at its end, the next one "-3".
    for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
        aside = base + "-" + std::to_string(n);
    }
    return ::rename(file.c_str(), aside.c_str()) == 0;
}

// Under the lock, a temporary file can only be left over from a writer that
// died before its rename.
void RemoveLeftoverTemps(const std::filesystem::path& folder) {
    std::error_code ec;
    std::string prefix = TempPrefix();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) {
            std::filesystem::remove(it->path(), ec);
        }
    }
}

// The writers' lock of `folder`, taken; none when it cannot be. Read-only is
// enough for flock, and lets a lock file of another owner serve. Never
// through a symbolic link planted at its name (which would have this program
// create or open a file of the link's choosing), and never a FIFO, whose open
// would wait for a writer.
platform::UniqueFd LockFolder(const std::filesystem::path& folder, mode_t mode) {
    platform::UniqueFd lock(::open((folder / FileMachineStore::kLockFileName).c_str(),
                                   O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode));
    struct stat info {};
    // The type is checked on the open descriptor and not on the name, so the file checked is the
    // very one that gets locked.
    if (!lock.IsOpen() || ::fstat(lock.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return platform::UniqueFd();
    }
    // Waits for as long as another writer holds the lock. A signal only interrupts the wait, so it
    // is taken up again; other errors give up.
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return platform::UniqueFd();
        }
    }
    return lock;
}

bool MakeFolders(const std::filesystem::path& folder, mode_t mode) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        return true;
    }
    // Parents are made first, since mkdir creates one level only. The comparison with the parent
    // ends the recursion at the root folder, which is its own parent.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolders(folder.parent_path(), mode)) {
        return false;
    }
    // Another process may have made the folder since the check above, so EEXIST counts as success.
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

} // namespace

// What an open key remembers. The path is in canonical form, canRead and writeTarget say which
// operations the key allows, and owner ties it to the store that opened it.
class FileMachineStore::KeyState final : public StoreKey::State {
public:
    const FileMachineStore* owner = nullptr;
    std::string path;
    bool canRead = false;
    // Set for keys that may write, and fixed when the key is opened: later writes through it go to
    // this folder even if permissions change meanwhile.
    std::optional<Target> writeTarget;
    // Filled by OpenKey for reading only. A key from CreateSubKey has none, so its queries load
    // the files afresh and see what was written through it.
    std::optional<std::vector<StoreDocument>> view;
};

FileMachineStore FileMachineStore::ForThisMachine() {
    return FileMachineStore(BuildTimeMachineFolder(), UserCopyFolder());
}

FileMachineStore::FileMachineStore(std::filesystem::path machineFolder,
                                   std::optional<std::filesystem::path> userFolder)
    : machineFolder_(std::move(machineFolder)), userFolder_(std::move(userFolder)) {}

std::filesystem::path FileMachineStore::BuildTimeMachineFolder() {
    return NRV_MACHINE_STORE_DIR;
}

// Takes the home folder from the password database by effective user, not from the HOME variable,
// so the environment cannot redirect the store. None when the user has no entry or the home is not
// an absolute path.
std::optional<std::filesystem::path> FileMachineStore::UserCopyFolder() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit. The buffer doubles until it does, for example from 16384
    // to 32768 bytes.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir) / ".local" / "share" / "nrvsqldivevi";
}

bool FileMachineStore::UsesUserCopy() const {
    return userFolder_ && !platform::CanCreateFilesIn(machineFolder_);
}

// The machine folder wins whenever this user can create files in it; the user copy is the
// fallback. UsesUserCopy asks the same question for readers, so the two have to change together or
// a value could be written where it is not looked for first.
std::optional<FileMachineStore::Target> FileMachineStore::CurrentTarget() const {
    if (platform::CanCreateFilesIn(machineFolder_)) {
        return Target{machineFolder_, false};
    }
    if (userFolder_ && platform::CanCreateFilesIn(*userFolder_)) {
        return Target{*userFolder_, true};
    }
    return std::nullopt;
}

bool FileMachineStore::EnsureFolder(const Target& target) {
    return MakeFolders(target.folder, target.userCopy ? kUserFolderMode : kMachineFolderMode);
}

mode_t FileMachineStore::DefaultFileMode(const Target& target) {
    return target.userCopy ? kUserFileMode : kMachineFileMode;
}

// Tells which folder a write would go to now, and with which mode and group, creating the folder
// if needed. The attributes of an existing store file take precedence over the defaults, as they
// do in Modify.
std::optional<FileMachineStore::WriteTarget> FileMachineStore::PrepareWriteTarget() const noexcept {
    try {
        auto target = CurrentTarget();
        if (!target || !EnsureFolder(*target)) {
            return std::nullopt;
        }
        WriteTarget result{target->folder, DefaultFileMode(*target), ::getegid()};
        struct stat st {};
        if (::stat((target->folder / kStoreFileName).c_str(), &st) == 0) {
            // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
            result.fileMode = st.st_mode & 07777;
            result.group = st.st_gid;
        }
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

// The order is the precedence: Query stops at the first document that has the value, so the user
// copy hides the machine's value of the same name.
std::vector<std::filesystem::path> FileMachineStore::ReadFolders() const {
    if (UsesUserCopy()) {
        return {*userFolder_, machineFolder_};
    }
    return {machineFolder_};
}

std::vector<StoreDocument> FileMachineStore::LoadView() const {
    std::vector<StoreDocument> view;
    for (const auto& folder : ReadFolders()) {
        view.push_back(LoadDocument(folder));
    }
    return view;
}

// Null for a closed key, a key of another kind of store, or one opened by a different
// FileMachineStore. The owner is compared by address, so a store must stay in place while its keys
// are in use.
const FileMachineStore::KeyState* FileMachineStore::StateOf(const StoreKey& key) const {
    auto* state = dynamic_cast<const KeyState*>(key.Get());
    return state != nullptr && state->owner == this ? state : nullptr;
}

StoreKey FileMachineStore::OpenKey(std::string_view keyPath, KeyAccess access) noexcept {
    try {
        auto path = StoreDocument::CanonicalPath(keyPath);
        if (!path) {
            return {};
        }
        auto state = std::make_unique<KeyState>();
        state->owner = this;
        state->path = *path;
        if (access == KeyAccess::Write) {
            state->writeTarget = CurrentTarget();
            if (!state->writeTarget) {
                return {};
            }
        } else {
            state->canRead = true;
        }
        auto view = LoadView();
        bool exists = false;
        // One document with the key is enough. A user without rights to the machine folder can
        // therefore open for writing a key that so far exists only in the machine's file.
        for (const auto& doc : view) {
            exists = exists || doc.HasKey(*path);
        }
        if (!exists) {
            return {};
        }
        // A key opened for reading answers from the files as they were when it
        // was opened, so the queries of one read agree with each other.
        if (state->canRead) {
            state->view = std::move(view);
        }
        return StoreKey(std::move(state));
    } catch (...) {
        return {};
    }
}

std::optional<ValueInfo> FileMachineStore::QueryValue(const StoreKey& key,
                                                      std::string_view valueName) noexcept {
    return Query(key, valueName, nullptr);
}

std::optional<ValueInfo> FileMachineStore::QueryValue(const StoreKey& key,
                                                      std::string_view valueName,
                                                      std::span<std::uint8_t> buffer) noexcept {
    return Query(key, valueName, &buffer);
}

std::optional<ValueInfo> FileMachineStore::Query(const StoreKey& key, std::string_view valueName,
                                                 std::span<std::uint8_t>* buffer) const noexcept {
    try {
        const KeyState* state = StateOf(key);
        if (state == nullptr || !state->canRead) {
            return std::nullopt;
        }
        std::vector<StoreDocument> fresh;
        const std::vector<StoreDocument>* view = state->view ? &*state->view : nullptr;
        // Keys without a snapshot load the files on each query; fresh only keeps that result alive
        // while view points to it.
        if (view == nullptr) {
            fresh = LoadView();
            view = &fresh;
        }
        for (const auto& doc : *view) {
            if (const auto* value = doc.FindValue(state->path, valueName)) {
                ValueInfo info{value->type, value->data.size()};
                if (buffer != nullptr) {
                    // A value too long for the buffer ends the search with none. Going on to the
                    // next folder would return a value that this one is meant to hide.
                    if (value->data.size() > buffer->size()) {
                        return std::nullopt;
                    }
                    std::copy(value->data.begin(), value->data.end(), buffer->begin());
                }
                return info;
            }
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// The parent needs a write target but not read access. The new key takes over that target, so a
// chain of subkeys is written to one folder, and it can be read as well.
StoreKey FileMachineStore::CreateSubKey(const StoreKey& parent, std::string_view name) noexcept {
    try {
        const KeyState* state = StateOf(parent);
        if (state == nullptr || !state->writeTarget || name.find('\\') != name.npos) {
            return {};
        }
        std::string path =
            state->path.empty() ? std::string(name) : state->path + "\\" + std::string(name);
        auto canonical = StoreDocument::CanonicalPath(path);
        // The joined path must already be canonical: a name that CanonicalPath would alter is
        // refused, so that the key is not stored under a different path from the one asked for.
        if (name.empty() || !canonical || *canonical != path) {
            return {};
        }
        if (!Modify(*state->writeTarget, [&](StoreDocument& doc) { return doc.AddKey(path); })) {
            return {};
        }
        auto child = std::make_unique<KeyState>();
        child->owner = this;
        child->path = std::move(path);
        child->canRead = true;
        child->writeTarget = state->writeTarget;
        return StoreKey(std::move(child));
    } catch (...) {
        return {};
    }
}

bool FileMachineStore::SetValue(const StoreKey& key, std::string_view valueName, ValueType type,
                                std::span<const std::uint8_t> data) noexcept {
    try {
        const KeyState* state = StateOf(key);
        // The root holds keys only; a number is exactly 4 bytes.
        if (state == nullptr || !state->writeTarget || state->path.empty() ||
            (type == ValueType::Dword && data.size() != 4)) {
            return false;
        }
        return Modify(*state->writeTarget, [&](StoreDocument& doc) {
            doc.SetValue(state->path, valueName, type,
                         std::vector<std::uint8_t>(data.begin(), data.end()));
            return true;
        });
    } catch (...) {
        return false;
    }
}

// One whole read-change-replace cycle under the folder's lock. The document is read only after the
// lock is taken; read earlier, it could miss another writer's change and then overwrite it. The
// lock is held until the function returns, on failures too.
bool FileMachineStore::Modify(const Target& target,
                              const std::function<bool(StoreDocument&)>& change) {
    if (!EnsureFolder(target)) {
        return false;
    }
    mode_t mode = DefaultFileMode(target);
    const platform::UniqueFd lock = LockFolder(target.folder, mode);
    if (!lock.IsOpen()) {
        return false;
    }

    std::filesystem::path file = target.folder / kStoreFileName;
    StoreDocument doc;
    gid_t group = ::getegid();
    std::error_code ec;
    auto text = platform::ReadWholeFile(file, ec);
    if (text) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            // The replacement is a new file, so the permissions and group of the old one have to
            // be carried over by hand. They are taken before KeepAside may rename it.
            mode = st.st_mode & 07777;
            group = st.st_gid;
        }
        // When parsing fails and the file has been set aside, doc stays empty and the change
        // starts a new store.
        if (auto parsed = StoreDocument::Parse(*text)) {
            doc = std::move(*parsed);
        } else if (!KeepAside(file)) {
            return false;
        }
    } else if (ec != std::errc::no_such_file_or_directory) {
        // A file that exists but cannot be read is never replaced blindly.
        return false;
    }
    RemoveLeftoverTemps(target.folder);

    // False from the callback means that there is nothing to write, not that something failed: the
    // store file stays as it is and the caller gets success.
    if (!change(doc)) {
        return true;
    }
    std::string serialized = doc.Serialize();
    // Written in the store's own folder, because a rename replaces a file atomically only within
    // one file system. The contents have to be complete before the rename, since readers take no
    // lock.
    auto temp = platform::WriteDurableTempFile(
        target.folder, TempPrefix(),
        std::span(reinterpret_cast<const std::uint8_t*>(serialized.data()), serialized.size()),
        mode, group);
    if (!temp) {
        return false;
    }
    if (::rename(temp->c_str(), file.c_str()) != 0) {
        ::unlink(temp->c_str());
        return false;
    }
    // The new file is in place either way; this only makes the rename itself
    // survive a power cut.
    platform::SyncFolder(target.folder);
    return true;
}

} // namespace machinestore
