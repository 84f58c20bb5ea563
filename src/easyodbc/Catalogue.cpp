/*
 * Answers whether the driver manager lists a name by stepping through its entries until one
 * matches without regard to case. Both public functions share one loop, and a flag picks which
 * list it reads. No handle or result outlives a call, so each call enumerates afresh.
 */
#include "easyodbc/Catalogue.h"

#include "odbcenv/Odbc.h"

#include <cctype>
#include <string>

namespace easyodbc {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for a negative char, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Walks SQLDataSources (drivers false) or SQLDrivers (drivers true) for
// `name`, in an environment of its own.
bool Lists(std::string_view name, bool drivers) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        return false;
    }
    // The manager refuses to enumerate until the environment has declared its ODBC version.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR found[1024] = {};
    SQLCHAR detail[1024] = {};
    SQLSMALLINT foundLength = 0;
    SQLSMALLINT detailLength = 0;
    bool known = false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (!known) {
        const SQLRETURN rc = drivers
                                 ? SQLDrivers(env, direction, found, sizeof found, &foundLength,
                                              detail, sizeof detail, &detailLength)
                                 : SQLDataSources(env, direction, found, sizeof found, &foundLength,
                                                  detail, sizeof detail, &detailLength);
        // SQL_NO_DATA at the end of the list and a real error both stop here, leaving `known`
        // false.
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        known = SameName(reinterpret_cast<const char*>(found), name);
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return known;
}

} // namespace

bool IsDataSourceKnown(std::string_view name) {
    return Lists(name, false);
}

bool IsDriverKnown(std::string_view name) {
    return Lists(name, true);
}

} // namespace easyodbc
