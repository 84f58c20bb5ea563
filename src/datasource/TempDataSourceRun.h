// The temporary data source for the length of one run. Every process of this
// user that registers "SQLDiveviTempDSN" in the same user ODBC file takes the
// file's lock first and keeps it until its run is over, so a second run waits
// for the first instead of sharing the name, which would connect one run to
// the other's database. A run against an existing data source takes no lock.
//
// The installer never writes the user's file itself: its calls work on a
// private copy, and the file is then replaced whole by one rename with the
// temporary data source's section as the installer left it and every other
// line as it was. A kill at any moment leaves the old file or the new one,
// and a program that reads the file meanwhile sees one of them whole.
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
    // is read back as a driver will read it: one the file did not keep as it
    // was given (the installer cuts long values and drops the blanks around
    // a value) gives "" rather than a data source that names another file or
    // database, and the user's file is left as it was, as it is whenever the
    // registration fails.
    std::string Resolve(core::DbType kind, const std::string& target,
                        const std::string& databaseName, std::int32_t ntAuthentication);

    // Resolve, for a ScriptRunner; this object must outlive the run.
    Resolver AsResolver();

    // A key whose value the user's file did not keep as it was sent.
    struct NotKept {
        std::string key;
        // The file kept the value without the blanks that began or ended it;
        // otherwise it kept a shorter part, or none.
        bool trimmed = false;
    };
    // The first key of `sent` (a list as the installer is given it) that the
    // data source `name` does not hold as sent in the user's file, or a copy
    // of a sent value under another key that was cut; none when all is kept.
    static std::optional<NotKept> FirstKeyNotKept(const char* sent, const std::string& name,
                                                  Installer& installer);

private:
    bool Lock();
    std::string Register(core::DbType kind, const std::string& target,
                         const std::string& databaseName, std::int32_t ntAuthentication);
    bool PutInPlace(platform::OdbcFileEdit& edit);
    void Note(const std::string& text) const;

    NoteSink notes_;
    Installer& installer_;
    std::unique_ptr<platform::RunLock> lock_;
};

} // namespace datasource
