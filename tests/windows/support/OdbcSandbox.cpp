// The ODBC sandbox under Wine: Wine's odbc32 hands every call to the host's
// unixODBC, which read ODBCSYSINI and ODBCINI when Wine started, so the
// sandbox is the folder wine-run.sh named there, written through the Z:
// drive, and the drivers and database files in it are named by host paths.
//
// The Windows installer calls reach Wine's registry, not unixODBC, so nothing
// here can empty unixODBC's 20-second cache of what it read: every data
// source a test registers needs a name of its own.
#include "support/OdbcSandbox.h"

#include "support/HostPath.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace nrv::test {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::filesystem::path SandboxFolder() {
    const char* host = std::getenv("ODBCSYSINI");
    if (host == nullptr) {
        throw std::runtime_error(
            "ODBCSYSINI is not set: run the Windows tests through wine-run.sh");
    }
    return std::filesystem::path(std::string("Z:") + host);
}

} // namespace

OdbcSandbox& OdbcSandbox::Instance() {
    static OdbcSandbox sandbox;
    return sandbox;
}

OdbcSandbox::OdbcSandbox() : dir_(SandboxFolder()) {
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
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/odbc", "/usr/lib64/odbc"}) {
        const std::string host = std::string(dir) + "/" + file;
        if (std::filesystem::exists("Z:" + host)) {
            return host;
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
    std::erase_if(dsns_, [&](const Section& s) { return SameName(s.name, name); });
    Write(OdbcIni(), dsns_);
}

void OdbcSandbox::SetSqliteDsn(const std::string& name, const std::filesystem::path& databaseFile) {
    SetDsn(name, {{"Driver", "SQLite3"}, {"Database", HostPath(databaseFile)}});
}

void OdbcSandbox::Put(std::vector<Section>& sections, const std::string& name,
                      const IniKeys& keys) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const Section& s) { return SameName(s.name, name); });
    if (it != sections.end()) {
        it->keys = keys;
    } else {
        sections.push_back({name, keys});
    }
}

void OdbcSandbox::Write(const std::filesystem::path& file, const std::vector<Section>& sections) {
    // Written to a new file and renamed, so the driver manager never reads
    // half a file; binary, as the reader is a Linux program.
    auto tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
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
}

} // namespace nrv::test
