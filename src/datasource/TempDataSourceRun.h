// The temporary data source for the length of one run. Every process of this
// user that registers "SQLDiveviTempDSN" in the same user ODBC file takes a
// lock first and keeps it until its run is over, so a second run waits for
// the first instead of sharing the name: the installer rewrites the whole
// file on every call, and two at once lose each other's data sources, or
// connect one run to the other's database. A run against an existing data
// source takes no lock.
//
// What went wrong, or why the run waits, is told to the owner as notes, in
// plain words for a person; the run's log is not touched.
#pragma once

#include "core/DbType.h"
#include "datasource/Installer.h"
#include "platform/RunLock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace datasource {

// Where the lock lives: next to the user's ODBC file, under its name with
// this ending.
inline constexpr const char* LockFileSuffix = ".nrvsqldivevi-lock";

class TempDataSourceRun {
public:
    using NoteSink = std::function<void(const std::string& note)>;
    using Resolver = std::function<std::string(core::DbType, const std::string&, const std::string&,
                                               std::int32_t)>;

    explicit TempDataSourceRun(NoteSink notes = {}, Installer& installer = Installer::System());
    // Lets the next run have the name. Every connection that relies on the
    // data source must be closed by then.
    ~TempDataSourceRun();
    TempDataSourceRun(const TempDataSourceRun&) = delete;
    TempDataSourceRun& operator=(const TempDataSourceRun&) = delete;

    // As ResolveDataSource, but for Access and SQL Server the registration
    // is made under the lock, which then stays held, and every value it sent
    // is read back from the user's ODBC file: one the file did not keep whole
    // (the installer cuts long values) gives "" rather than a data source
    // that names another file or database.
    std::string Resolve(core::DbType kind, const std::string& target,
                        const std::string& databaseName, std::int32_t ntAuthentication);

    // Resolve, for a ScriptRunner; this object must outlive the run.
    Resolver AsResolver();

    // The lock file for the user's ODBC file `odbcFile`.
    static std::string LockPathFor(const std::string& odbcFile);

    // The first key of `sent` (a list as the installer is given it) that the
    // data source `name` does not hold whole in the user's file, or a copy
    // of a sent value under another key that was cut; none when all is kept.
    static std::optional<std::string> FirstKeyNotKept(const char* sent, const std::string& name,
                                                      Installer& installer);

private:
    bool Lock();
    void Note(const std::string& text) const;

    NoteSink notes_;
    Installer& installer_;
    std::unique_ptr<platform::RunLock> lock_;
};

} // namespace datasource
