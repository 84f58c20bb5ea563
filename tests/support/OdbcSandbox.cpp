#include "support/OdbcSandbox.h"

#include "platform/OdbcInstaller.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <strings.h>

namespace nrv::test {

OdbcSandbox& OdbcSandbox::Instance() {
    static OdbcSandbox sandbox;
    return sandbox;
}

OdbcSandbox::OdbcSandbox() : owned_(std::make_unique<TempDir>("nrvodbc")), dir_(owned_->Path()) {
    setenv("ODBCSYSINI", Dir().c_str(), 1);
    setenv("ODBCINI", OdbcIni().c_str(), 1);
    // The driver manager keeps some per-user state under $HOME; keep it here too.
    setenv("HOME", Dir().c_str(), 1);
    SetDriver("SQLite3", {{"Description", "SQLite3 ODBC Driver"},
                          {"Driver", DriverPath("libsqlite3odbc.so")}});
    SetDriver("PostgreSQL ANSI", {{"Description", "PostgreSQL ODBC driver (ANSI version)"},
                                  {"Driver", DriverPath("psqlodbca.so")}});
    SetDriver("MDBTools",
              {{"Description", "MDBTools Driver"}, {"Driver", DriverPath("libmdbodbc.so")}});
    SetDriver("FreeTDS", {{"Description", "TDS driver"}, {"Driver", DriverPath("libtdsodbc.so")}});
    Write(OdbcIni(), dsns_);
}

std::string OdbcSandbox::DriverPath(const std::string& file) {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                            "/usr/lib/odbc", "/usr/lib64/odbc"}) {
        auto p = std::filesystem::path(dir) / file;
        if (std::filesystem::exists(p)) {
            return p.string();
        }
    }
    return file;
}

void OdbcSandbox::SetDriver(const std::string& name, const IniKeys& keys) {
    Put(drivers_, name, keys);
    Write(OdbcInstIni(), drivers_);
}

void OdbcSandbox::SetDsn(const std::string& name, const IniKeys& keys) {
    Put(dsns_, name, keys);
    Write(OdbcIni(), dsns_);
}

void OdbcSandbox::RemoveDsn(const std::string& name) {
    std::erase_if(dsns_,
                  [&](const Section& s) { return strcasecmp(s.name.c_str(), name.c_str()) == 0; });
    Write(OdbcIni(), dsns_);
}

void OdbcSandbox::SetSqliteDsn(const std::string& name, const std::filesystem::path& databaseFile) {
    SetDsn(name, {{"Driver", "SQLite3"}, {"Database", databaseFile.string()}});
}

void OdbcSandbox::Put(std::vector<Section>& sections, const std::string& name,
                      const IniKeys& keys) {
    auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) {
        return strcasecmp(s.name.c_str(), name.c_str()) == 0;
    });
    if (it != sections.end()) {
        it->keys = keys;
    } else {
        sections.push_back({name, keys});
    }
}

void OdbcSandbox::Write(const std::filesystem::path& file, const std::vector<Section>& sections) {
    static int writes_ = 0;
    // Written to a new file and renamed, so the driver manager never reads half a file.
    auto tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& s : sections) {
            out << '[' << s.name << "]\n";
            for (const auto& [k, v] : s.keys) {
                out << k << " = " << v << '\n';
            }
            out << '\n';
        }
        if (!out) {
            throw std::runtime_error("cannot write " + tmp.string());
        }
    }
    std::filesystem::rename(tmp, file);
    // unixODBC caches what it read from the ini files for 20 seconds and only
    // a successful write through its own calls empties that cache. A write to
    // a file of no other use is such a call.
    const auto reset = file.parent_path() / "cache-reset.ini";
    SQLWritePrivateProfileString("reset", "count", std::to_string(++writes_).c_str(),
                                 reset.c_str());
}

} // namespace nrv::test
