#include "winapp/CNrvSqlDiveviApp.h"

#include "engine/EngineRunService.h"
#include "machinestore/MachineServices.h"
#include "platform/CompanionWindowFinderFactory.h"
#include "winapp/CNrvSqlDiveviDlg.h"

#include <commctrl.h>
#include <string>

namespace winapp {
namespace {

// This program's own file, and its name without folder and extension: the
// caption the class library gives every message box of a program that
// names itself nowhere else.
std::string ModulePath(HINSTANCE instance) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(instance, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ProgramName(const std::string& modulePath) {
    const auto slash = modulePath.find_last_of("\\/");
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name.resize(dot);
    }
    return name;
}

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The engine beside the program (a build tree), or where the installation
// puts it: libexec\nrvsqldivevi beside the program's bin folder.
std::string EnginePath(const std::string& modulePath) {
    const std::string folder = modulePath.substr(0, modulePath.find_last_of("\\/") + 1);
    const std::string beside = folder + "nrvsqldivevi-engine.exe";
    if (IsFile(beside)) {
        return beside;
    }
    return folder + "..\\libexec\\nrvsqldivevi\\nrvsqldivevi-engine.exe";
}

} // namespace

bool CNrvSqlDiveviApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    const std::string module = ModulePath(instance_);
    auto [store, protector] = machinestore::CreateMachineServices();
    auto finder = platform::CreateCompanionWindowFinder();
    engine::EngineRunService runner(EnginePath(module));

    CNrvSqlDiveviDlg dlg(instance_, ProgramName(module), *store, *protector, *finder, runner);
    dlg.DoModal();
    return false;
}

} // namespace winapp
