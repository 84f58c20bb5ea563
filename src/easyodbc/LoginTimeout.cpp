/*
 * Keeps one process-wide number of seconds in an atomic, so one thread may set it while another
 * reads it.
 */
#include "easyodbc/LoginTimeout.h"

#include <atomic>

namespace easyodbc {
namespace {

std::atomic<SQLUINTEGER>& Seconds() {
    static std::atomic<SQLUINTEGER> seconds{kDefaultLoginTimeout};
    return seconds;
}

} // namespace

SQLUINTEGER LoginTimeout() noexcept {
    return Seconds().load();
}

void SetLoginTimeout(SQLUINTEGER seconds) noexcept {
    Seconds().store(seconds);
}

} // namespace easyodbc
