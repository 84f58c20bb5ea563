// The services of this machine on Linux: the file store with its per-user
// copy, and libsodium password protection keyed beside the store's files.
#include "machinestore/MachineServices.h"
#include "machinestore/linux/FileMachineStore.h"
#include "machinestore/linux/SodiumPasswordProtector.h"

namespace machinestore {

MachineServices CreateMachineServices() {
    auto files = std::make_unique<FileMachineStore>(FileMachineStore::ForThisMachine());
    auto protector = std::make_unique<SodiumPasswordProtector>(*files);
    return {std::move(files), std::move(protector)};
}

} // namespace machinestore
