/*
 * Sets up a file-backed store and its password protector inside one temporary folder, and offers
 * helpers that look at the result on disk: the parsed store file, permission bits and entry names.
 * The helpers report a missing path through an empty or zero result, so a test can check for
 * absence directly.
 */
#include "support/TempStore.h"

#include <algorithm>
#include <sys/stat.h>

namespace nrv::test {

namespace {

std::filesystem::path WriteMachineId(const TempDir& dir) {
    return dir.WriteFile("machine-id", "0123456789abcdef0123456789abcdef\n");
}

} // namespace

// `dir` is declared before `store` and `protector`, so the folder exists when their paths are
// built. The identity file is written while the protector's arguments are evaluated, before its
// constructor runs.
TempStore::TempStore(UserCopy userCopy)
    : store(dir.Path() / "machine",
            userCopy == UserCopy::UnderHome
                ? std::optional(dir.Path() / "home/.local/share/nrvsqldivevi")
                : std::nullopt),
      protector(store, WriteMachineId(dir)) {}

std::optional<machinestore::StoreDocument> TempStore::Document() const {
    return ParseStoreFile(MachineFolder());
}

std::optional<machinestore::StoreDocument> ParseStoreFile(const std::filesystem::path& folder) {
    auto file = folder / machinestore::FileMachineStore::kStoreFileName;
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    return machinestore::StoreDocument::Parse(ReadFile(file));
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    // The mask drops the file type and keeps set-id and sticky bits: a regular file with st_mode
    // 0100600 gives 0600.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> FileNames(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads end the loop instead of throwing, so a folder that cannot be opened
    // gives an empty list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace nrv::test
