// The services of this machine on Windows: the registry under
// HKEY_LOCAL_MACHINE, with HKEY_CURRENT_USER for a user who may not change
// it, and machine-bound data protection for the password.
#include "machinestore/MachineServices.h"
#include "machinestore/windows/DpapiPasswordProtector.h"
#include "machinestore/windows/RegistryMachineStore.h"

namespace machinestore {

MachineServices CreateMachineServices() {
    return {std::make_unique<RegistryMachineStore>(), std::make_unique<DpapiPasswordProtector>()};
}

} // namespace machinestore
