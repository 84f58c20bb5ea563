// What the ODBC sandboxes of both builds share: the sections of the two files
// and writing them. Where the sandbox is, where the drivers are and what a
// write must do for the driver manager to see it, each build says in its
// own OdbcSandboxFolder.cpp.
#include "support/OdbcSandbox.h"

#include "support/HostPath.h"

#include <algorithm>
#include <cctype>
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

} // namespace

OdbcSandbox& OdbcSandbox::Instance() {
    static OdbcSandbox sandbox;
    return sandbox;
}

void OdbcSandbox::AddTheDrivers() {
    SetDriver("SQLite3", {{"Description", "SQLite3 ODBC Driver"},
                          {"Driver", DriverPath("libsqlite3odbc.so")}});
    SetDriver("PostgreSQL ANSI", {{"Description", "PostgreSQL ODBC driver (ANSI version)"},
                                  {"Driver", DriverPath("psqlodbca.so")}});
    SetDriver("MDBTools",
              {{"Description", "MDBTools Driver"}, {"Driver", DriverPath("libmdbodbc.so")}});
    SetDriver("FreeTDS", {{"Description", "TDS driver"}, {"Driver", DriverPath("libtdsodbc.so")}});
    Write(OdbcIni(), dsns_);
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

void OdbcSandbox::WriteSections(const std::filesystem::path& file,
                                const std::vector<Section>& sections) {
    // Written to a new file and renamed, so the driver manager never reads
    // half a file; binary, as the reader is a Linux program on both builds.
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
