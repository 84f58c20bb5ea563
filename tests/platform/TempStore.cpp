/*
 * Builds a machine store under one temporary folder, with a fixed machine id file written just
 * before the protector that takes its path, and parses the store file back from disk for tests to
 * inspect.
 */
#include "platform/TempStore.h"

namespace nrv::test {

namespace {

std::filesystem::path WriteMachineId(const TempDir& dir) {
    return dir.WriteFile("machine-id", "0123456789abcdef0123456789abcdef\n");
}

} // namespace

TempStore::TempStore(UserCopy userCopy)
    : store(dir.Path() / "machine",
            userCopy == UserCopy::UnderHome
                ? std::optional(dir.Path() / "home/.local/share/nrvsqldivevi")
                : std::nullopt),
      protector(store, WriteMachineId(dir)) {}

std::optional<platform::StoreDocument> TempStore::Document() const {
    return ParseStoreFile(MachineFolder());
}

// Empty both when the file is absent and when Parse rejects it.
std::optional<platform::StoreDocument> ParseStoreFile(const std::filesystem::path& folder) {
    auto file = folder / platform::FileMachineStore::kStoreFileName;
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    return platform::StoreDocument::Parse(ReadFile(file));
}

} // namespace nrv::test
