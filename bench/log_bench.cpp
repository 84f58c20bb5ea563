// The dialog's log under the offscreen platform: appending a million lines
// with the list brought up to date the way a run does it, the cost of one
// such update as the log grows, and copying the whole log to the clipboard.
#include "app/CNrvSqlDiveviDlg.h"
#include "app/MessageBox.h"
#include "machinestore/linux/FileMachineStore.h"
#include "machinestore/linux/SodiumPasswordProtector.h"
#include "platform/CompanionWindowFinder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

class NoCompanion : public platform::CompanionWindowFinder {
public:
    std::optional<std::string> FindFirst(const std::vector<std::string>&) override {
        return std::nullopt;
    }
};

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One update as after a statement: the appended lines reach the list, and
// the dialog is painted at once.
void Update(app::CNrvSqlDiveviDlg& dialog) {
    dialog.RepaintAfterStatement();
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long linesPerUpdate = argc > 2 ? std::atol(argv[2]) : 1000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("nrvlogbench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", (dir / "runtime").string().c_str());
    QApplication qt(argc, argv);

    machinestore::FileMachineStore store(dir / "store");
    machinestore::SodiumPasswordProtector protector(store);
    NoCompanion finder;
    // The benchmark runs no script, so the engine is never started.
    app::CNrvSqlDiveviDlg dialog(store, protector, finder, "nrvsqldivevi-engine");
    dialog.show();
    QApplication::processEvents();
    const long rssBefore = PeakRssKb();

    if (argc > 2 && std::string(argv[1]) == "--line") {
        // One long line, as the echo of a large statement: appending it,
        // bringing the list up to date and painting it.
        const std::size_t megabytes = std::strtoul(argv[2], nullptr, 10);
        const std::string echo = "SELECT length('" + std::string(megabytes * 1000000, 'x') + "')";
        QElapsedTimer one;
        one.start();
        dialog.Log().AppendLine(echo);
        Update(dialog);
        dialog.Log().AppendLine("Complete : 1 row(s) returned");
        Update(dialog);
        std::printf("one line of %zu MB: appended and shown in %.2f s, peak RSS added %ld KB\n",
                    megabytes, static_cast<double>(one.nsecsElapsed()) / 1e9,
                    PeakRssKb() - rssBefore);
        std::filesystem::remove_all(dir);
        return 0;
    }

    std::printf("appending %ld lines of about 60 characters, the list updated every %ld lines\n",
                lines, linesPerUpdate);
    std::printf("%12s %12s %14s %16s\n", "lines", "seconds", "us per line", "one update (ms)");
    QElapsedTimer total;
    total.start();
    std::string line;
    long next = 10000;
    for (long i = 1; i <= lines; ++i) {
        line = "row " + std::to_string(i) + ", name " + std::to_string(i * 7919 % 100000) +
               ", a value that makes the line about sixty wide";
        dialog.Log().AppendLine(line);
        if (i % linesPerUpdate == 0) {
            Update(dialog);
        }
        if (i == next || i == lines) {
            QElapsedTimer one;
            one.start();
            dialog.Log().AppendLine("measure");
            Update(dialog);
            const double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
            std::printf("%12ld %12.2f %14.2f %16.2f\n", i, seconds,
                        seconds * 1e6 / static_cast<double>(i),
                        static_cast<double>(one.nsecsElapsed()) / 1e6);
            next *= 10;
        }
    }
    std::printf("peak resident memory: %ld KB before, %ld KB after (%.0f bytes per line)\n",
                rssBefore, PeakRssKb(),
                static_cast<double>(PeakRssKb() - rssBefore) * 1024.0 / static_cast<double>(lines));

    QElapsedTimer copy;
    copy.start();
    app::MessageBox::SetNextAnswer(app::MessageBox::Ok);
    dialog.OnCopyToClipboard();
    std::printf("copy to clipboard: %.2f s (%s)\n", static_cast<double>(copy.nsecsElapsed()) / 1e9,
                app::MessageBox::TakeAnsweredTexts().join("; ").toStdString().c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
