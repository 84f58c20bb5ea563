// Which saved settings are there but cannot be read, so that a program that
// runs what the settings say can tell that a default stands in for one.
#pragma once

#include "machinestore/MachineStore.h"
#include "machinestore/PasswordProtector.h"

#include <string>
#include <vector>

namespace settings {

// One note per stored setting that LoadSettings reads as its default
// although a value is there: one stored as another type (a DbType saved as
// text), a number of another size, or a password that does not open on this
// machine. A missing value, the first start's case, is no note. The notes
// name the value and the default, never a password.
std::vector<std::string> UnreadableSettings(machinestore::MachineStore& store,
                                            machinestore::PasswordProtector& protector);

} // namespace settings
