// The ODBC installer interface (SQLConfigDataSource and the profile calls).
#pragma once

#include "odbcenv/Odbc.h"

#include <odbcinst.h>
