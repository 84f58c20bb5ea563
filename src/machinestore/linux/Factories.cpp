// The services of this machine on Linux: the file store with its per-user
// copy, and libsodium password protection keyed beside the store's files.
#include "machinestore/MachineStoreFactory.h"
#include "machinestore/PasswordProtectorFactory.h"
#include "machinestore/linux/FileMachineStore.h"
#include "machinestore/linux/SodiumPasswordProtector.h"

namespace machinestore {
namespace {

// For a store that is not a file store there is no key folder: nothing opens.
class NoProtection final : public PasswordProtector {
public:
    std::optional<std::vector<std::uint8_t>> Protect(std::string_view) noexcept override {
        return std::nullopt;
    }
    std::optional<std::string> Unprotect(std::span<const std::uint8_t>) noexcept override {
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<MachineStore> CreateMachineStore() {
    return std::make_unique<FileMachineStore>(FileMachineStore::ForThisMachine());
}

std::unique_ptr<PasswordProtector> CreatePasswordProtector(MachineStore& store) {
    if (auto* files = dynamic_cast<FileMachineStore*>(&store)) {
        return std::make_unique<SodiumPasswordProtector>(*files);
    }
    return std::make_unique<NoProtection>();
}

} // namespace machinestore
