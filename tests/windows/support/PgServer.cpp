// The PostgreSQL server under Wine is the one pg-server.sh started on the
// Linux side for the whole Windows suite (a Windows program cannot start a
// Linux one); wine-run.sh passes its port. SQL for setting up goes through
// the PostgreSQL ODBC driver, as psql is a Linux program too. The tests that
// use it take turns (a ctest resource lock), as they share the server.
#include "support/PgServer.h"

#include "odbcenv/Odbc.h"
#include "support/OdbcSandbox.h"

#include <cstdlib>

namespace nrv::test {
namespace {

std::string& ErrorText() {
    static std::string text;
    return text;
}

std::unique_ptr<PgServer>& SharedSlot() {
    static std::unique_ptr<PgServer> server;
    return server;
}

} // namespace

PgServer* PgServer::Shared() {
    auto& slot = SharedSlot();
    if (!slot) {
        std::unique_ptr<PgServer> server(new PgServer());
        if (server->Start(ErrorText())) {
            slot = std::move(server);
        }
    }
    return slot.get();
}

const std::string& PgServer::StartError() {
    return ErrorText();
}

void PgServer::StopShared() {
    SharedSlot().reset();
}

bool PgServer::Start(std::string& error) {
    const char* port = std::getenv("NRV_WINE_PG_PORT");
    if (port == nullptr) {
        error = "no PostgreSQL server: the test set-up (pg-server.sh) did not start one";
        return false;
    }
    port_ = std::atoi(port);
    running_ = true;
    return true;
}

PgServer::~PgServer() = default;

// The server belongs to the Linux side; it cannot be stopped from here.
void PgServer::Kill() {}

void PgServer::SetDsn(const std::string& name, const std::string& database) const {
    OdbcSandbox::Instance().SetDsn(name, {{"Driver", "PostgreSQL ANSI"},
                                          {"Servername", "127.0.0.1"},
                                          {"Port", std::to_string(port_)},
                                          {"Database", database},
                                          {"Username", "postgres"},
                                          {"Password", ""}});
}

bool PgServer::Psql(const std::string& sql, const std::string& database) const {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) &&
              SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                          reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) &&
              SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    std::string connect =
        "DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;PORT=" + std::to_string(port_) +
        ";DATABASE=" + database + ";UID=postgres;PWD=;";
    bool connected =
        ok &&
        SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    ok = connected && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    std::string text = sql;
    ok = ok && SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    if (stmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    if (connected) {
        SQLDisconnect(dbc);
    }
    if (dbc != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    return ok;
}

} // namespace nrv::test
