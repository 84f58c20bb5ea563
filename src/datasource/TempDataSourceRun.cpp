#include "datasource/TempDataSourceRun.h"

#include "datasource/AttributeList.h"
#include "datasource/TempDataSource.h"

#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <utility>
#include <vector>

namespace datasource {
namespace {

// Only a long value is ever cut by the installer's file handling (at about
// 990 characters with its key), so only a long one's prefix counts as a cut.
constexpr std::size_t kLongValue = 256;

// Whether a run on `kind` goes through the temporary data source.
bool NeedsRegistration(core::DbType kind) {
    switch (kind) {
    case core::DbTypeAccess:
    case core::DbTypeSqlServer:
        return true;
    case core::DbTypeDsn:
    case core::DbTypeNone:
        return false;
    }
    // A number that names no kind.
    return false;
}

bool SameKey(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Hands every call on, and keeps the installer's reason for a failed one
// before the next call clears it.
class ReasonKeeper final : public Installer {
public:
    explicit ReasonKeeper(Installer& inner) : inner_(inner) {}
    bool ConfigDataSource(std::uint16_t request, const char* driver,
                          const char* attributes) override {
        ++calls;
        const bool done = inner_.ConfigDataSource(request, driver, attributes);
        reason = done ? std::string() : inner_.LastError();
        return done;
    }
    int calls = 0;
    std::string reason;

private:
    Installer& inner_;
};

Installer::Keys ParseList(const char* list) {
    Installer::Keys entries;
    for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
        const char* equals = std::strchr(p, '=');
        if (equals != nullptr) {
            entries.emplace_back(std::string(p, equals), std::string(equals + 1));
        }
    }
    return entries;
}

} // namespace

TempDataSourceRun::TempDataSourceRun(NoteSink notes, Installer& installer)
    : notes_(std::move(notes)), installer_(installer) {}

TempDataSourceRun::~TempDataSourceRun() = default;

void TempDataSourceRun::Note(const std::string& text) const {
    if (notes_) {
        notes_(text);
    }
}

std::string TempDataSourceRun::LockPathFor(const std::string& odbcFile) {
    // The same file reached through another path or a symbolic link must
    // meet the same lock.
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(odbcFile, error);
    if (error) {
        file = odbcFile;
    }
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return (error ? file : canonical).string() + LockFileSuffix;
}

bool TempDataSourceRun::Lock() {
    const std::string odbcFile = installer_.UserFilePath();
    if (odbcFile.empty()) {
        Note("the ODBC installer names no user ODBC file; the temporary data source " +
             std::string(TempDataSourceName) + " was not registered");
        return false;
    }
    const std::string path = LockPathFor(odbcFile);
    std::string error;
    lock_ = platform::RunLock::Acquire(
        path,
        [&](long pid) {
            const std::string who =
                pid > 0 ? "process " + std::to_string(pid) : std::string("another run");
            Note("waiting for " + who + ", whose run is using the temporary data source " +
                 TempDataSourceName + " (lock file " + path + ")");
        },
        error);
    if (!lock_) {
        Note(error + "; the temporary data source " + TempDataSourceName +
             " was not registered, since other runs could not be kept out of it");
        return false;
    }
    return true;
}

std::string TempDataSourceRun::Resolve(core::DbType kind, const std::string& target,
                                       const std::string& databaseName,
                                       std::int32_t ntAuthentication) {
    if (kind == core::DbTypeDsn) {
        return target;
    }
    if (!NeedsRegistration(kind)) {
        return std::string();
    }
    if (!lock_ && !Lock()) {
        return std::string();
    }
    std::string name = TempDataSourceName;
    ReasonKeeper keeper(installer_);
    if (!RegisterTempDataSource(kind, target, databaseName, ntAuthentication, name,
                                TempDataSourceDescription, keeper)) {
        if (keeper.calls == 0) {
            Note(std::string(kind == core::DbTypeAccess
                                 ? "the Access file's path"
                                 : "the server and database names together") +
                 " do not fit the installer's attribute list of " +
                 std::to_string(kAttributeBufferSize) +
                 " bytes (or hold a NUL byte); nothing was registered");
        } else {
            Note("the ODBC installer did not register the data source " + name + ": " +
                 (keeper.reason.empty() ? std::string("it gave no reason") : keeper.reason));
        }
        return std::string();
    }

    // What the last add sent, read back as a driver will read it.
    AttributeBuffer sent;
    switch (kind) {
    case core::DbTypeAccess:
        BuildAccessAttributes(sent, target, name, TempDataSourceDescription);
        break;
    case core::DbTypeSqlServer:
        BuildSqlServerAttributes(sent, name, TempDataSourceDescription, target, databaseName,
                                 ntAuthentication);
        break;
    case core::DbTypeDsn:
    case core::DbTypeNone:
        // Never registered: refused above.
        break;
    }
    if (const auto key = FirstKeyNotKept(sent.data(), name, installer_)) {
        Note("the user's ODBC file did not keep the whole value of " + *key +
             " for the data source " + name +
             " (the installer cuts long values), so the run was not connected to what it kept");
        return std::string();
    }
    return name;
}

TempDataSourceRun::Resolver TempDataSourceRun::AsResolver() {
    return [this](core::DbType kind, const std::string& target, const std::string& databaseName,
                  std::int32_t ntAuthentication) {
        return Resolve(kind, target, databaseName, ntAuthentication);
    };
}

std::optional<std::string> TempDataSourceRun::FirstKeyNotKept(const char* sent,
                                                              const std::string& name,
                                                              Installer& installer) {
    const Installer::Keys given = ParseList(sent);
    const Installer::Keys kept = installer.ReadUserDataSource(name);
    auto keptValue = [&](const std::string& key) {
        for (const auto& [k, v] : kept) {
            if (SameKey(k, key)) {
                return v;
            }
        }
        // A key written with an empty value reads back as a missing one does.
        return std::string();
    };
    auto wasGiven = [&](const std::string& key) {
        for (const auto& entry : given) {
            if (SameKey(entry.first, key)) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [key, value] : given) {
        // The name is the section's, not a key in it.
        if (!SameKey(key, "DSN") && keptValue(key) != value) {
            return key;
        }
    }
    // The setup routine may copy a value to a key its driver reads instead
    // (mdbtools reads the file from Database=), and a longer key is cut
    // sooner.
    for (const auto& [key, value] : kept) {
        if (wasGiven(key) || value.empty()) {
            continue;
        }
        for (const auto& entry : given) {
            const std::string& full = entry.second;
            if (full.size() >= kLongValue && value.size() < full.size() &&
                full.compare(0, value.size(), value) == 0) {
                return key;
            }
        }
    }
    return std::nullopt;
}

} // namespace datasource
