// This machine's password protection, for passwords saved in `store`.
#pragma once

#include "machinestore/MachineStore.h"
#include "machinestore/PasswordProtector.h"

#include <memory>

namespace machinestore {

// `store` must be one CreateMachineStore() made and must outlive the result:
// on Linux the key lives beside the store's files.
std::unique_ptr<PasswordProtector> CreatePasswordProtector(MachineStore& store);

} // namespace machinestore
