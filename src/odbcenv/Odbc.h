// The ODBC call-level interface. On Windows its headers use the system's
// types and so need <windows.h> first.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
