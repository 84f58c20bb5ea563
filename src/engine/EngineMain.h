// The whole of nrvsqldivevi-engine but for its descriptors: reads one request,
// runs the script in this process and reports the run as records.
#pragma once

#include <string>

namespace engine {

// Why a run stopped that the dialog's Close stopped, as the log's
// "Run stopped: " line gives it.
inline constexpr const char* kStoppedFromDialog = "interrupted from the dialog";

// The exit status: 0 when the run was reported to its end, 2 when no whole
// request arrived.
// A `refusal` is reported as the run's error, and nothing runs.
int EngineMain(int requestFd, int recordFd, const std::string& refusal = {});

} // namespace engine
