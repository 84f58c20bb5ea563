/*
 * Sets up the process environment for dialog tests and runs a dialog against a settings store that
 * the test can fill and read back. The rig, its dialog and the Store and Saved helpers share one
 * store, so values pass between test and dialog through it.
 */
#include "GuiTestSupport.h"

#include "settings/CRegUtils.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>

namespace nrv::test {

void PrepareGuiTestProcess(const char* platform) {
    OdbcSandbox::Instance();
    static TempDir runtime("nrvxdg");
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // The 0 keeps a platform already set in the environment, unlike the runtime folder above,
    // which is replaced.
    setenv("QT_QPA_PLATFORM", platform, 0);
}

// The order of classNames decides, not that of present: asked for A, B with B, A present, it
// returns A. Misses count as lookups too.
std::optional<std::string> StubFinder::FindFirst(const std::vector<std::string>& classNames) {
    ++lookups;
    for (const auto& name : classNames) {
        if (std::find(present.begin(), present.end(), name) != present.end()) {
            return name;
        }
    }
    return std::nullopt;
}

DialogRig::DialogRig(platform::CompanionWindowFinder* finder)
    : finder_(finder ? *finder : stubFinder) {}

// A second call builds the new dialog before the old one is destroyed. Failing to become active
// only logs a warning.
app::CNrvSqlDiveviDlg& DialogRig::Open() {
    dialog_ =
        std::make_unique<app::CNrvSqlDiveviDlg>(store.store, store.protector, finder_, enginePath);
    dialog_->show();
    dialog_->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog_.get())) {
        qWarning("the dialog did not become the active window");
    }
    return *dialog_;
}

settings::SavedSettings DialogRig::Saved() {
    settings::SavedSettings saved;
    settings::LoadSettings(store.store, store.protector, saved);
    return saved;
}

void DialogRig::StoreDword(const char* name, std::int32_t value) {
    settings::CRegUtils::WriteDword(store.store, settings::kSettingsKeyPath, name, value);
}

void DialogRig::StoreString(const char* name, const std::string& value) {
    settings::CRegUtils::WriteString(store.store, settings::kSettingsKeyPath, name, value);
}

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace nrv::test
