// The whole of nrvsqldivevi-engine but for its descriptors: reads one request,
// runs the script in this process and reports the run as records.
#pragma once

namespace engine {

// The exit status: 0 when the run was reported to its end, 2 when no whole
// request arrived.
int EngineMain(int requestFd, int recordFd);

} // namespace engine
