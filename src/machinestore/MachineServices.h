// This machine's settings store and the protection of the password saved in
// it, made together so that each system pairs them itself: a file store with
// libsodium sealing keyed beside its files on Linux, the registry under
// HKEY_LOCAL_MACHINE with DPAPI on Windows.
#pragma once

#include "machinestore/MachineStore.h"
#include "machinestore/PasswordProtector.h"

#include <memory>

namespace machinestore {

struct MachineServices {
    std::unique_ptr<MachineStore> store;
    // May refer to `store`, so it is declared after it and goes first.
    std::unique_ptr<PasswordProtector> protector;
};

MachineServices CreateMachineServices();

} // namespace machinestore
