/*
 * Picks the data source name a run connects to and, for Access and SQL Server targets, registers
 * it through an Installer. RegisterTempDataSource chooses the steps by kind; an add or a remove
 * builds its attribute list in a local buffer and hands it over in one ConfigDataSource call. The
 * builders make no installer call, so a list can be checked beforehand, as the SQL Server branch
 * does, or rebuilt afterwards for comparison, as TempDataSourceRun does.
 */
#include "datasource/TempDataSource.h"

namespace datasource {

std::string ResolveDataSource(core::DbType kind, const std::string& target,
                              const std::string& databaseName, std::int32_t ntAuthentication) {
    if (kind == core::DbTypeDsn) {
        return target;
    }
    // No installer is passed, so Installer::System() takes the calls. A list that does not fit, a
    // failed installer call and a kind without a target all end in the same empty string.
    if (RegisterTempDataSource(kind, target, databaseName, ntAuthentication, TempDataSourceName,
                               TempDataSourceDescription)) {
        return TempDataSourceName;
    }
    return std::string();
}

bool RegisterTempDataSource(core::DbType kind, const std::string& target,
                            const std::string& databaseName, std::int32_t ntAuthentication,
                            const std::string& name, const std::string& description,
                            Installer& installer) {
    switch (kind) {
    case core::DbTypeAccess:
        // Made over whatever the name holds: an add replaces the data source.
        return AddAccessDataSource(target, name, description, installer);
    case core::DbTypeSqlServer: {
        // A list that does not fit sends nothing at all: the remove alone
        // would delete the name's data source and register none.
        AttributeBuffer probe;
        // Built from the same values as both adds, so once it fits, neither add can be refused for
        // its length.
        if (!BuildSqlServerAttributes(probe, name, description, target, databaseName,
                                      ntAuthentication)) {
            return false;
        }
        // The first add and the remove may fail (the name may not exist yet,
        // or hold another driver's data source); only the last add decides.
        AddSqlServerDataSource(name, description, target, databaseName, ntAuthentication,
                               installer);
        // Sends RemoveDescription in place of `description`, so this list's length can differ from
        // the probed one.
        RemoveSqlServerDataSource(name, RemoveDescription, target, databaseName, ntAuthentication,
                                  installer);
        return AddSqlServerDataSource(name, description, target, databaseName, ntAuthentication,
                                      installer);
    }
    case core::DbTypeDsn:
    case core::DbTypeNone:
        // A data source of its own needs no registration; the others have no target.
        return false;
    }
    // An integer that names no kind, converted without DbTypeFromInt.
    return false;
}

bool AddAccessDataSource(const std::string& path, const std::string& name,
                         const std::string& description, Installer& installer) {
    AttributeBuffer buffer;
    if (!BuildAccessAttributes(buffer, path, name, description)) {
        return false;
    }
    return installer.ConfigDataSource(Installer::kAddDsn, AccessDriverName, buffer.data());
}

namespace {

// The add and the remove differ only in the request code. False means either that the list was
// refused before any installer call or that the installer failed; TempDataSourceRun tells the two
// apart by counting the calls.
bool ConfigSqlServer(std::uint16_t request, const std::string& name, const std::string& description,
                     const std::string& server, const std::string& databaseName,
                     std::int32_t ntAuthentication, Installer& installer) {
    AttributeBuffer buffer;
    if (!BuildSqlServerAttributes(buffer, name, description, server, databaseName,
                                  ntAuthentication)) {
        return false;
    }
    return installer.ConfigDataSource(request, SqlServerDriverName, buffer.data());
}

} // namespace

bool AddSqlServerDataSource(const std::string& name, const std::string& description,
                            const std::string& server, const std::string& databaseName,
                            std::int32_t ntAuthentication, Installer& installer) {
    return ConfigSqlServer(Installer::kAddDsn, name, description, server, databaseName,
                           ntAuthentication, installer);
}

bool RemoveSqlServerDataSource(const std::string& name, const std::string& description,
                               const std::string& server, const std::string& databaseName,
                               std::int32_t ntAuthentication, Installer& installer) {
    return ConfigSqlServer(Installer::kRemoveDsn, name, description, server, databaseName,
                           ntAuthentication, installer);
}

bool BuildAccessAttributes(AttributeBuffer& buffer, const std::string& path,
                           const std::string& name, const std::string& description) {
    // The results of Append can be ignored because a refusal sticks. With a path of 2100 bytes DBQ
    // is refused, and FIL, which would fit in the emptied buffer, is refused too, so no partial
    // list gets out.
    AttributeList list(buffer);
    list.Append("DSN", name);
    list.Append("DESCRIPTION", description);
    list.Append("DBQ", path);
    list.Append("FIL", AccessFileType);
    return !list.Refused();
}

bool BuildSqlServerAttributes(AttributeBuffer& buffer, const std::string& name,
                              const std::string& description, const std::string& server,
                              const std::string& databaseName, std::int32_t ntAuthentication) {
    // With the temporary name, its description and "Yes", everything but the server and database
    // names takes 134 bytes, final NUL included, which leaves those two 1922 of the 2056 bytes
    // together.
    AttributeList list(buffer);
    list.Append("DSN", name);
    list.Append("DESCRIPTION", description);
    list.Append("SERVER", server);
    list.Append("DATABASE", databaseName);
    list.Append("Trusted_Connection", ntAuthentication != 0 ? "Yes" : "No");
    return !list.Refused();
}

} // namespace datasource
