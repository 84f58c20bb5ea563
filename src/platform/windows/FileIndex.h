// Which file an open handle is, by its index on the volume: asked of the
// native call, which answers at once where the documented ones also fetch the
// volume's serial number (a slow round trip under Wine).
#pragma once

#include <cstdint>
#include <windows.h>

namespace platform {

// 0 when the system cannot say.
std::uint64_t FileIndex(HANDLE file);

} // namespace platform
