// The ODBC installer interface (SQLConfigDataSource and the profile calls).
#pragma once

#include "platform/Odbc.h"

#include <odbcinst.h>
