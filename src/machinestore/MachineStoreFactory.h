// This machine's settings store: a file store on Linux, the registry under
// HKEY_LOCAL_MACHINE on Windows.
#pragma once

#include "machinestore/MachineStore.h"

#include <memory>

namespace machinestore {

std::unique_ptr<MachineStore> CreateMachineStore();

} // namespace machinestore
