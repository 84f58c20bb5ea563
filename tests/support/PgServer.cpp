/*
 * Creates a throwaway PostgreSQL cluster in a temporary folder and runs it on a free loopback
 * port. Shared starts it on the first call and keeps it in a static slot; a failed start is
 * remembered, so later calls give null without trying again, and StartError says why. SetDsn, Psql
 * and Query reach the server over TCP through port_, so they need one that has started. When run
 * as root, the server tools are started as the postgres user, while psql stays with the test's
 * user.
 */
#include "support/PgServer.h"

#include "support/OdbcSandbox.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nrv::test {
namespace {

// Kept outside the server object, which is gone after a failed start when StartError is asked.
std::string& ErrorText() {
    static std::string text;
    return text;
}

std::unique_ptr<PgServer>& SharedSlot() {
    static std::unique_ptr<PgServer> server;
    return server;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed before returning, so the number is not reserved. Gives 0 on failure.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// Paths are compared as text and the greatest with an initdb wins, so 16 is taken over 15. If the
// folder is missing, the error code keeps the iterator from throwing and the result is empty.
std::string FindPgBin() {
    namespace fs = std::filesystem;
    const fs::path root = "/usr/lib/postgresql";
    std::string best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        auto bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && bin.string() > best) {
            best = bin.string();
        }
    }
    return best;
}

// initdb refuses to run as root: run the server's tools as the postgres user then.
std::string AsServerUser(const std::string& command) {
    if (geteuid() != 0) {
        return command;
    }
    return "runuser -u postgres -- " + command;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

} // namespace

PgServer* PgServer::Shared() {
    auto& slot = SharedSlot();
    static bool tried = false;
    // A test that stopped the server gets a new one at the next call.
    if (slot && !slot->running_) {
        // Destroys the killed server's object; as running_ is false, its destructor does not run
        // pg_ctl again.
        slot.reset();
        tried = false;
    }
    if (!tried) {
        tried = true;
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
    // Stops the server through its destructor. `tried` in Shared stays set, so a later Shared
    // gives null instead of starting another, unlike after Kill.
    SharedSlot().reset();
}

bool PgServer::Start(std::string& error) {
    bin_ = FindPgBin();
    if (bin_.empty()) {
        error = "no PostgreSQL server binaries under /usr/lib/postgresql";
        return false;
    }
    dir_ = std::make_unique<TempDir>("nrvpg");
    // The folder was created by root, but initdb and the server run as postgres and must be able
    // to create files in it.
    if (geteuid() == 0) {
        if (passwd* pw = getpwnam("postgres")) {
            if (chown(dir_->Path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                error = "cannot hand " + dir_->Path().string() + " to the postgres user";
                return false;
            }
        } else {
            error = "running as root and there is no postgres user to run the server";
            return false;
        }
    }
    const std::string data = (dir_->Path() / "data").string();
    const std::string log = (dir_->Path() / "server.log").string();
    // initdb's output is redirected by this (maybe root) process; the server
    // log must be a file that the server's own user creates.
    const std::string initLog = (dir_->Path() / "initdb.log").string();
    // Trust authentication lets the DSN and psql connect without a password. Skipping the sync
    // saves time on data that is thrown away anyway.
    std::string init = AsServerUser(bin_ + "/initdb -D " + Quote(data) +
                                    " -A trust -U postgres -E UTF8 --no-sync") +
                       " > " + Quote(initLog) + " 2>&1";
    if (std::system(init.c_str()) != 0) {
        error = "initdb failed; see " + initLog;
        return false;
    }
    // Another process may take the port between its choice and the server's start, so each of up
    // to five tries picks a new one. With -w, pg_ctl waits up to 60 seconds for the server to be
    // ready, and exit status 0 ends the loop.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = FreeLoopbackPort();
        // The Unix socket goes into the temporary folder, not the system's default place. The
        // options are quoted as a whole below, since pg_ctl takes them as one argument.
        std::string opts = "-p " + std::to_string(port_) + " -k " + dir_->Path().string() +
                           " -c listen_addresses=127.0.0.1 -c fsync=off";
        std::string start = AsServerUser(bin_ + "/pg_ctl -D " + Quote(data) + " -l " + Quote(log) +
                                         " -o " + Quote(opts) + " -w -t 60 start") +
                            " > /dev/null 2>&1";
        running_ = std::system(start.c_str()) == 0;
    }
    if (!running_) {
        error = "pg_ctl start failed; see " + log;
    }
    return running_;
}

// Runs before the members are destroyed, so dir_ still exists while pg_ctl needs it. Immediate
// mode skips the orderly shutdown, which would only protect data nobody keeps.
PgServer::~PgServer() {
    if (running_) {
        std::string stop =
            AsServerUser(bin_ + "/pg_ctl -D " + Quote((dir_->Path() / "data").string()) +
                         " -m immediate -w stop") +
            " > /dev/null 2>&1";
        (void)std::system(stop.c_str());
    }
}

void PgServer::Kill() {
    if (running_) {
        std::string stop =
            AsServerUser(bin_ + "/pg_ctl -D " + Quote((dir_->Path() / "data").string()) +
                         " -m immediate -w stop") +
            " > /dev/null 2>&1";
        (void)std::system(stop.c_str());
        // Keeps the destructor from stopping the server twice and makes the next Shared call start
        // a new one.
        running_ = false;
    }
}

void PgServer::SetDsn(const std::string& name, const std::string& database) const {
    OdbcSandbox::Instance().SetDsn(name, {{"Driver", "PostgreSQL ANSI"},
                                          {"Servername", "127.0.0.1"},
                                          {"Port", std::to_string(port_)},
                                          {"Database", database},
                                          {"Username", "postgres"},
                                          {"Password", ""}});
}

// True when psql exits with 0; an SQL error gives another status. -X keeps a user's psqlrc from
// changing the outcome.
bool PgServer::Psql(const std::string& sql, const std::string& database) const {
    std::string cmd = bin_ + "/psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
                      std::to_string(port_) + " -U postgres -d " + Quote(database) + " -c " +
                      Quote(sql) + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Rows come without headers or padding, columns parted by a bar: select 1, 2 gives "1|2" and a
// line end. An empty result means either no rows or a failure.
std::string PgServer::Query(const std::string& sql, const std::string& database) const {
    std::string cmd = bin_ + "/psql -X -q -At -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
                      std::to_string(port_) + " -U postgres -d " + Quote(database) + " -c " +
                      Quote(sql) + " 2> /dev/null";
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, got);
        }
        // Rows printed before an error are dropped, so a caller does not take part of a result for
        // the whole.
        if (pclose(pipe) != 0) {
            out.clear();
        }
    }
    return out;
}

} // namespace nrv::test
