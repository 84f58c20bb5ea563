// What to tell a user whose target the driver manager does not know: a data
// source name it has no entry for, or a driver name nobody registered.
#pragma once

#include "core/RunRequest.h"

#include <cstdio>

namespace cli {

// Writes one line on `err` when the run's data source, or the driver its
// temporary data source needs, is unknown to the driver manager: where it
// looked and how to list or register names; for a connection string, the
// string without its passwords. Nothing otherwise.
void ExplainNoConnection(std::FILE* err, const core::RunRequest& run);

} // namespace cli
