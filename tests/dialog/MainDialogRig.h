// What the tests of the dialog's logic share: a main dialog over a fake
// control surface, a store in a temporary folder, a companion check and a
// run that the test directs.
#pragma once

#include "FakeControlSurface.h"
#include "dialog/MainDialog.h"
#include "platform/CompanionWindowFinder.h"
#include "script/RunService.h"
#include "settings/CRegUtils.h"
#include "support/TempStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv::test {

using MainDialog = dialog::MainDialog;
using Dlg = dialog::MainDialogIds;

inline const std::string kRefusal = "Please close all instances of Norvane before running SQL";

// The controls that the enabling rules switch.
inline const std::vector<int> kTargetControls = {
    Dlg::IdAccessDbName, Dlg::IdDsnBox,   Dlg::IdServerName, Dlg::IdDatabaseName,
    Dlg::IdAuthType,     Dlg::IdUsername, Dlg::IdPassword};

class FakeFinder : public platform::CompanionWindowFinder {
public:
    std::optional<std::string> FindFirst(const std::vector<std::string>& classNames) override {
        asked = classNames;
        for (const auto& name : classNames) {
            if (name == present) {
                return name;
            }
        }
        return std::nullopt;
    }
    std::string present;
    std::vector<std::string> asked;
};

// A run that does what the test says, and records what it was given.
class FakeRun : public script::RunService {
public:
    bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                   const script::RunHooks& hooks) override {
        requests.push_back(request);
        current = &hooks;
        const bool finished = body ? body(log, hooks.repaint) : true;
        current = nullptr;
        return finished;
    }
    void StopRun() override { ++stops; }
    std::function<bool(script::OutputLog&, const std::function<void()>&)> body;
    std::vector<core::RunRequest> requests;
    int stops = 0;
    // The hooks of the run under way, for a body that serves the dialog.
    const script::RunHooks* current = nullptr;
};

class MainDialogRig : public ::testing::Test {
protected:
    MainDialog& Open() {
        dialog_ = std::make_unique<MainDialog>(controls, store.store, store.protector, finder, run);
        EXPECT_TRUE(dialog_->OnInitDialog());
        return *dialog_;
    }

    void StoreDword(const char* name, std::int32_t value) {
        settings::CRegUtils::WriteDword(store.store, settings::kSettingsKeyPath, name, value);
    }
    void StoreString(const char* name, const std::string& value) {
        settings::CRegUtils::WriteString(store.store, settings::kSettingsKeyPath, name, value);
    }
    settings::SavedSettings Saved() {
        settings::SavedSettings saved;
        settings::LoadSettings(store.store, store.protector, saved);
        return saved;
    }

    std::vector<int> EnabledTargets() const {
        std::vector<int> enabled;
        for (int id : kTargetControls) {
            if (controls.IsEnabled(id)) {
                enabled.push_back(id);
            }
        }
        return enabled;
    }

    // A click on a radio button or the check box, as the face reports it.
    void Choose(int radio, bool ntAuthentication) {
        controls.CheckRadio(Dlg::IdAccess, Dlg::IdSqlServer, radio);
        controls.SetChecked(Dlg::IdAuthType, ntAuthentication);
        dialog_->UpdateControlStates();
    }

    nrv::test::TempStore store;
    FakeControlSurface controls;
    FakeFinder finder;
    FakeRun run;
    std::unique_ptr<MainDialog> dialog_;
};

} // namespace nrv::test
