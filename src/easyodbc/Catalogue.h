// What the driver manager knows by name: its data sources and drivers.
#pragma once

#include <string_view>

namespace easyodbc {

// True when the driver manager lists a data source (user or system) named
// `name`, whatever its case.
bool IsDataSourceKnown(std::string_view name);
// True when the driver manager lists a driver named `name`, whatever its case.
bool IsDriverKnown(std::string_view name);

} // namespace easyodbc
