// How long every connection waits for the server to answer its login.
#pragma once

#include "odbcenv/Odbc.h"

namespace easyodbc {

inline constexpr SQLUINTEGER kDefaultLoginTimeout = 30;

// The login time-out, in seconds, that Open gives each new connection.
SQLUINTEGER LoginTimeout() noexcept;

// Changes it for every connection this process opens from now on; tests use
// it to meet a silent server without waiting the whole default.
void SetLoginTimeout(SQLUINTEGER seconds) noexcept;

} // namespace easyodbc
