#include "easyodbc/NoConnectionPooling.h"

#include "odbcenv/Odbc.h"
#include "odbcenv/OdbcDriverManager.h"

#include <system_error>

namespace easyodbc {

NoConnectionPooling::NoConnectionPooling() {
    // The standard switch, all the Windows driver manager needs; unixODBC
    // needs its configuration changed as well.
    SQLSetEnvAttr(SQL_NULL_HANDLE, SQL_ATTR_CONNECTION_POOLING,
                  reinterpret_cast<SQLPOINTER>(SQL_CP_OFF), SQL_IS_UINTEGER);
    dir_ = odbcenv::PointDriverManagerAtUnpooledCopy(error_);
}

NoConnectionPooling::~NoConnectionPooling() {
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

} // namespace easyodbc
