// A test-only driver setup library for Wine. Wine's installer knows only the
// drivers in its own registry, and the data sources it writes are not seen by
// its odbc32, which hands every call to the host's unixODBC. Registered in a
// test prefix under "Microsoft Access Driver (*.mdb)" and "SQL Server", this
// ConfigDSN does what a Windows driver's does (the data source into the
// installer's user data sources) and also writes it into the host's user
// ODBC file, as mdbtools or FreeTDS read it, with the Windows path of DBQ
// turned into the Unix one. Every call is appended to
// $NRV_WINE_HOST_DIR/setup-calls.txt, so a test sees what the program sent.
#include "odbcenv/OdbcInstaller.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

Attributes Parse(const char* list) {
    Attributes attributes;
    for (const char* p = list; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        const std::string pair = p;
        const auto eq = pair.find('=');
        attributes.emplace_back(pair.substr(0, eq),
                                eq == std::string::npos ? std::string() : pair.substr(eq + 1));
    }
    return attributes;
}

std::string Find(const Attributes& attributes, const std::string& key) {
    for (const auto& [k, v] : attributes) {
        if (_stricmp(k.c_str(), key.c_str()) == 0) {
            return v;
        }
    }
    return {};
}

std::string HostFolderFile(const char* variable, const char* name = nullptr) {
    const char* host = std::getenv(variable);
    if (host == nullptr) {
        return {};
    }
    return std::string("Z:") + host + (name != nullptr ? std::string("/") + name : std::string());
}

// The Unix path Wine maps a Windows path to.
std::string UnixPath(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        return windowsPath;
    }
    std::wstring wide(windowsPath.size() + 1, L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(),
                          static_cast<int>(wide.size()));
    char* unix = toUnix(wide.c_str());
    if (unix == nullptr) {
        return windowsPath;
    }
    std::string result = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return result;
}

// Replaces (or with no keys, removes) section `name` of the ini file `file`.
void RewriteSection(const std::string& file, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream kept;
    std::string line;
    bool skipping = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            skipping = _stricmp(line.c_str(), ("[" + name + "]").c_str()) == 0;
        }
        if (!skipping) {
            kept << line << '\n';
        }
    }
    in.close();
    if (!keys.empty()) {
        kept << '[' << name << "]\n";
        for (const auto& [k, v] : keys) {
            kept << k << " = " << v << '\n';
        }
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kept.str();
}

} // namespace

extern "C" __declspec(dllexport) BOOL WINAPI
    ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR list) {
    const Attributes attributes = Parse(list);
    const std::string dsn = Find(attributes, "DSN");
    {
        std::ofstream calls(HostFolderFile("NRV_WINE_HOST_DIR", "setup-calls.txt"),
                            std::ios::binary | std::ios::app);
        calls << request << ' ' << driver;
        for (const auto& [k, v] : attributes) {
            calls << ' ' << k << '=' << v;
        }
        calls << '\n';
    }
    if (dsn.empty() || (request != ODBC_ADD_DSN && request != ODBC_REMOVE_DSN)) {
        return FALSE;
    }
    const std::string hostIni = HostFolderFile("ODBCINI");
    if (request == ODBC_REMOVE_DSN) {
        ::SQLRemoveDSNFromIni(dsn.c_str());
        RewriteSection(hostIni, dsn, {});
        return TRUE;
    }
    if (!::SQLWriteDSNToIni(dsn.c_str(), driver)) {
        return FALSE;
    }
    for (const auto& [k, v] : attributes) {
        if (_stricmp(k.c_str(), "DSN") != 0) {
            ::SQLWritePrivateProfileString(dsn.c_str(), k.c_str(), v.c_str(), "ODBC.INI");
        }
    }
    if (_stricmp(driver, "SQL Server") == 0) {
        // SERVER is "host,port" as SQL Server names take it.
        const std::string server = Find(attributes, "SERVER");
        const auto comma = server.find(',');
        RewriteSection(hostIni, dsn,
                       {{"Driver", "FreeTDS"},
                        {"Server", server.substr(0, comma)},
                        {"Port", comma == std::string::npos ? "1433" : server.substr(comma + 1)},
                        {"Database", Find(attributes, "DATABASE")},
                        {"TDS_Version", "7.4"}});
    } else {
        RewriteSection(hostIni, dsn,
                       {{"Driver", "MDBTools"}, {"Database", UnixPath(Find(attributes, "DBQ"))}});
    }
    return TRUE;
}
