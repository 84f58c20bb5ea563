// A throwaway PostgreSQL server on a free loopback port, in a temporary folder,
// for the tests that talk to PostgreSQL through its ODBC driver.
#pragma once

#include "support/TempDir.h"

#include <memory>
#include <string>

namespace nrv::test {

class PgServer {
public:
    // The server of this test process, started at the first call; stopped when
    // the process's tests end. Null when no server could be started (the reason
    // is in StartError()).
    static PgServer* Shared();
    static const std::string& StartError();
    static void StopShared();

    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    ~PgServer();

    int Port() const { return port_; }
    // Registers a user data source over this server in the ODBC sandbox.
    void SetDsn(const std::string& name, const std::string& database = "postgres") const;
    // Runs SQL through psql as the superuser; true when psql succeeded.
    bool Psql(const std::string& sql, const std::string& database = "postgres") const;
    // The rows of a query through psql, unaligned and without headers, one
    // line each, "|" between values; "" when psql failed.
    std::string Query(const std::string& sql, const std::string& database = "postgres") const;
    // Stops the server at once, as a crash would (for fault tests).
    void Kill();

private:
    PgServer() = default;
    bool Start(std::string& error);

    std::unique_ptr<TempDir> dir_;
    std::string bin_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace nrv::test
