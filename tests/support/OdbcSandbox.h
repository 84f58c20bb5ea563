// A private ODBC configuration for the test process: odbcinst.ini and odbc.ini
// in a temporary folder, named through ODBCSYSINI and ODBCINI (unixODBC ignores
// $HOME for the user file), so no test ever reads or writes the machine's /etc.
// Paths written into the files are the host's (HostPath), as the drivers that
// read them are the host's under Wine too.
#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nrv::test {

using IniKeys = std::vector<std::pair<std::string, std::string>>;

class OdbcSandbox {
public:
    // The sandbox of this process, created by the test main before any test.
    static OdbcSandbox& Instance();

    OdbcSandbox();
    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path OdbcInstIni() const { return dir_ / "odbcinst.ini"; }
    std::filesystem::path OdbcIni() const { return dir_ / "odbc.ini"; }

    // Adds or replaces a driver in odbcinst.ini / a user data source in odbc.ini.
    // Give every data source a name of its own: the driver manager keeps what
    // it read of a data source for 20 seconds and cannot be told otherwise.
    void SetDriver(const std::string& name, const IniKeys& keys);
    void SetDsn(const std::string& name, const IniKeys& keys);
    void RemoveDsn(const std::string& name);

    // A user data source over the SQLite ODBC driver on `databaseFile`.
    void SetSqliteDsn(const std::string& name, const std::filesystem::path& databaseFile);

    // Full path of a driver library shipped by Debian (libsqlite3odbc.so, ...).
    static std::string DriverPath(const std::string& file);

private:
    struct Section {
        std::string name;
        IniKeys keys;
    };
    // The four Debian drivers the tests use, and an empty odbc.ini.
    void AddTheDrivers();
    static void Put(std::vector<Section>& sections, const std::string& name, const IniKeys& keys);
    // Writes the file whole (through a new file and a rename); Write does so
    // and then whatever the driver manager of the build needs to see it.
    static void WriteSections(const std::filesystem::path& file,
                              const std::vector<Section>& sections);
    static void Write(const std::filesystem::path& file, const std::vector<Section>& sections);

    // A temporary folder of its own on Linux; under Wine the folder the
    // host's unixODBC was pointed at before Wine started.
    std::unique_ptr<TempDir> owned_;
    std::filesystem::path dir_;
    std::vector<Section> drivers_;
    std::vector<Section> dsns_;
};

} // namespace nrv::test
