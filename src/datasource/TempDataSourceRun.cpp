#include "datasource/TempDataSourceRun.h"

#include "datasource/AttributeList.h"
#include "datasource/OdbcFileText.h"
#include "datasource/TempDataSource.h"
#include "platform/SignalHold.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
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

// A value as the installer's reading of the file leaves it.
std::string Trimmed(const std::string& value) {
    const char* blanks = " \t\r\n\f\v";
    const auto first = value.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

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

bool TempDataSourceRun::Lock() {
    const std::string odbcFile = installer_.UserFilePath();
    if (odbcFile.empty()) {
        Note("the ODBC installer names no user ODBC file; the temporary data source " +
             std::string(TempDataSourceName) + " was not registered");
        return false;
    }
    std::string error;
    lock_ = platform::RunLock::Acquire(
        odbcFile,
        [&](long pid) {
            const std::string who =
                pid > 0 ? "process " + std::to_string(pid) : std::string("another run");
            Note("waiting for " + who + ", whose run is using the temporary data source " +
                 TempDataSourceName + " (ODBC file " + odbcFile + ")");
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
    // From the copy to the rename a signal that can wait does: the copy left
    // behind would only be removed by the next run.
    const platform::SignalHold hold;
    std::string error;
    const auto edit = lock_->BeginEdit(error);
    if (!edit) {
        Note(error + "; the temporary data source " + TempDataSourceName + " was not registered");
        return std::string();
    }
    std::string name = Register(kind, target, databaseName, ntAuthentication);
    if (name.empty() || !PutInPlace(*edit)) {
        return std::string();
    }
    return name;
}

std::string TempDataSourceRun::Register(core::DbType kind, const std::string& target,
                                        const std::string& databaseName,
                                        std::int32_t ntAuthentication) {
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
    if (kind == core::DbTypeAccess) {
        BuildAccessAttributes(sent, target, name, TempDataSourceDescription);
    } else {
        BuildSqlServerAttributes(sent, name, TempDataSourceDescription, target, databaseName,
                                 ntAuthentication);
    }
    if (const auto lost = FirstKeyNotKept(sent.data(), name, installer_)) {
        Note(lost->trimmed
                 ? "the value of " + lost->key + " for the data source " + name +
                       " begins or ends with a blank, which the ODBC file does not keep (the "
                       "installer drops it), so the run was not connected to what it kept"
                 : "the user's ODBC file did not keep the whole value of " + lost->key +
                       " for the data source " + name +
                       " (the installer cuts long values), so the run was not connected to "
                       "what it kept");
        return std::string();
    }
    return name;
}

bool TempDataSourceRun::PutInPlace(platform::OdbcFileEdit& edit) {
    if (edit.CopyPath().empty()) {
        return true;
    }
    const std::string& copy = edit.CopyPath();
    std::string after;
    {
        std::ifstream in(copy, std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text = WithSectionsOf(edit.Before(), after, TempDataSourceName);
    // The installer's reading of the result must find the sections it left:
    // otherwise a line was read another way here, and its own file serves.
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto expected = sorted(installer_.SectionNames(copy));
    {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << text;
    }
    if (sorted(installer_.SectionNames(copy)) != expected) {
        Note("the comments and layout of the user's ODBC file could not be kept around the "
             "temporary data source; the file is written as the installer writes it");
        text = after;
    }
    std::string error;
    if (!edit.Replace(text, error)) {
        Note(error + "; the temporary data source " + std::string(TempDataSourceName) +
             " was not registered");
        return false;
    }
    return true;
}

TempDataSourceRun::Resolver TempDataSourceRun::AsResolver() {
    return [this](core::DbType kind, const std::string& target, const std::string& databaseName,
                  std::int32_t ntAuthentication) {
        return Resolve(kind, target, databaseName, ntAuthentication);
    };
}

std::optional<TempDataSourceRun::NotKept>
TempDataSourceRun::FirstKeyNotKept(const char* sent, const std::string& name,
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
            return NotKept{key, !value.empty() && keptValue(key) == Trimmed(value)};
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
                return NotKept{key, false};
            }
        }
    }
    return std::nullopt;
}

} // namespace datasource
