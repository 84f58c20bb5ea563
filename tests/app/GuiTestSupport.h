// What the dialog's Qt tests share: the process set-up before QApplication,
// a main dialog over a settings store in a temporary folder, a stand-in for
// the companion-window check where no X server runs, and answering the modal
// windows that a handler opens.
#pragma once

#include "app/CNrvSqlDiveviDlg.h"
#include "platform/CompanionWindowFinder.h"
#include "settings/SavedSettings.h"
#include "support/TempStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv::test {

// Before QApplication: the private ODBC configuration, a private runtime
// folder (0700) for Qt, and `platform` as the Qt platform unless the
// environment names one already.
void PrepareGuiTestProcess(const char* platform);

// Finds exactly the classes it holds, as if windows of them were open.
class StubFinder : public platform::CompanionWindowFinder {
public:
    std::optional<std::string> FindFirst(const std::vector<std::string>& classNames) override;

    std::vector<std::string> present;
    int lookups = 0;
};

// A main dialog over a store of its own, and what it saved.
class DialogRig {
public:
    explicit DialogRig(platform::CompanionWindowFinder* finder = nullptr);

    // Builds the dialog on what the store holds now and shows it.
    app::CNrvSqlDiveviDlg& Open();
    app::CNrvSqlDiveviDlg& Dialog() { return *dialog_; }
    // The settings as the next start would load them.
    settings::SavedSettings Saved();
    void StoreDword(const char* name, std::int32_t value);
    void StoreString(const char* name, const std::string& value);

    TempStore store;
    StubFinder stubFinder;
    // The program each run of the dialog executes in: this build's engine.
    std::string enginePath = NRV_ENGINE_PATH;

private:
    platform::CompanionWindowFinder& finder_;
    std::unique_ptr<app::CNrvSqlDiveviDlg> dialog_;
};

// Runs `answer` on the next modal window of type T once it is open. When
// none opens within `limitMs`, the modal windows open then are rejected so
// that the test fails instead of hanging. The flag tells whether `answer` ran.
template <typename T>
std::shared_ptr<bool> AnswerNextModal(std::function<void(T*)> answer, int limitMs = 10000) {
    auto answered = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, answered, answer, limitMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<T*>(modal); window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *answered = true;
            answer(window);
        } else if (clock->elapsed() > limitMs) {
            timer->stop();
            timer->deleteLater();
            while (QWidget* w = QApplication::activeModalWidget()) {
                QMetaObject::invokeMethod(w, "reject");
                if (QApplication::activeModalWidget() == w) {
                    w->hide();
                }
            }
        }
    });
    timer->start(10);
    return answered;
}

// The text on the clipboard.
QString ClipboardText();

} // namespace nrv::test
