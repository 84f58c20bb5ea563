// Several programs on one store: two saving at once, and one killed while it
// saves. Whatever happens, the store file parses, and every value is one that
// some save wrote in full.
#include "settings/CRegUtils.h"
#include "settings/SavedSettings.h"
#include "support/ChildProcess.h"
#include "support/TempStore.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nrv::test::TempStore;
using settings::CRegUtils;
using settings::kSettingsKeyPath;
using settings::LoadSettings;
using settings::SavedSettings;
using settings::SaveSettings;

// Every field carries the writer and a generation number, so a loaded value
// tells which save wrote it.
SavedSettings Tagged(const std::string& writer, int generation) {
    // Writer "a" at generation 7 gives "srv-a7", "db-a7" and so on, with AuthType 7 and DbType -7.
    // The opposite signs make a mix-up of the two numbers show.
    std::string tag = writer + std::to_string(generation);
    SavedSettings s;
    s.ServerName = "srv-" + tag;
    s.DatabaseName = "db-" + tag;
    s.FileName = "file-" + tag;
    s.AccessDbName = "mdb-" + tag;
    s.Username = "user-" + tag;
    s.Password = "pw-" + tag;
    s.AuthType = generation;
    s.DbType = -generation;
    s.DsnName = "dsn-" + tag;
    return s;
}

// The fields in the order they are saved, as the tag each holds.
std::array<std::string, 9> TagsInSaveOrder(const SavedSettings& s) {
    // Takes what follows the first hyphen, "a7" from "srv-a7". Without a hyphen, npos + 1 wraps to
    // 0 and the whole text is returned.
    auto after = [](const std::string& text) { return text.substr(text.find('-') + 1); };
    std::string prefix = after(s.ServerName);
    // The two numbers do not record their writer, so they borrow the one found in ServerName. This
    // needs writer names without digits, and it means that only the generation of those two fields
    // is really checked.
    prefix = prefix.substr(0, prefix.find_first_of("0123456789"));
    return {after(s.ServerName),
            after(s.DatabaseName),
            after(s.FileName),
            after(s.AccessDbName),
            after(s.Username),
            after(s.Password),
            prefix + std::to_string(s.AuthType),
            prefix + std::to_string(-s.DbType),
            after(s.DsnName)};
}

// Runs the writers as child processes at once while this process keeps
// reading the store file, and tells how each writer ended and how many of the
// reads found a file that did not parse.
struct RaceResult {
    // Texts are added in the order the writers end, not the order they were started. The tests
    // expect an empty text for a writer that ended well.
    std::vector<std::string> ends;
    int reads = 0;
    int unparsable = 0;
};

RaceResult RunAtOnce(const TempStore& t, const std::vector<std::function<int()>>& writers) {
    RaceResult result;
    std::vector<pid_t> running;
    for (const auto& writer : writers) {
        running.push_back(nrv::test::StartChild(writer));
    }
    std::size_t left = running.size();
    while (left > 0) {
        // Before the first save there may be no file yet, which must not count as one that does
        // not parse.
        if (std::filesystem::exists(t.StoreFile())) {
            ++result.reads;
            result.unparsable += t.Document() ? 0 : 1;
        }
        for (pid_t& pid : running) {
            int status = 0;
            // WNOHANG keeps this loop reading while the writers work. A collected pid is set to 0
            // and skipped from then on, since waitpid would take 0 to mean any child of the
            // process group.
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                result.ends.push_back(nrv::test::DescribeChildEnd(status));
                pid = 0;
                --left;
            }
        }
    }
    return result;
}

TEST(ConcurrentSave, TwoProgramsSavingAtOnceNeverBreakTheFile) {
    TempStore t;
    constexpr int kSaves = 200;
    auto writer = [&t](std::string name) {
        // The name is captured by copy because the inner function outlives the call that makes it.
        // The store can be captured by reference, as RunAtOnce returns only after the writers have
        // ended.
        return [&t, name] {
            for (int i = 0; i < kSaves; ++i) {
                SaveSettings(t.store, t.protector, Tagged(name, i));
            }
            return 0;
        };
    };
    RaceResult race = RunAtOnce(t, {writer("a"), writer("b")});
    EXPECT_EQ(race.ends, (std::vector<std::string>{"", ""}));
    // Without a single read, the check for unparsable files would pass without having tested
    // anything.
    EXPECT_GT(race.reads, 0);
    EXPECT_EQ(race.unparsable, 0) << "of " << race.reads << " reads";

    SavedSettings loaded;
    LoadSettings(t.store, t.protector, loaded);
    const std::string lastA = "a" + std::to_string(kSaves - 1);
    const std::string lastB = "b" + std::to_string(kSaves - 1);
    // Saves of the two writers can interleave field by field, so the result may mix them. Each
    // writer's last write to a field is generation 199, so whichever came last, the field holds
    // a199 or b199.
    for (const auto& tag : TagsInSaveOrder(loaded)) {
        EXPECT_TRUE(tag == lastA || tag == lastB) << tag << " is not a writer's last value";
    }
    // The dot at the end of the pattern keeps the store file itself out of the list.
    EXPECT_EQ(nrv::test::FileNames(t.MachineFolder(), "machine-store.txt."),
              std::vector<std::string>{})
        << "no file kept aside, no temporary file left";
}

TEST(ConcurrentSave, TwoProgramsWritingAtOnceLoseNoneOfEachOthersValues) {
    TempStore t;
    constexpr int kValues = 200;
    auto writer = [&t](std::string name) {
        return [&t, name] {
            // The writers use separate names, a0 to a199 and b0 to b199, so all 400 values must
            // survive. A writer that saved the store from a stale copy would drop values the other
            // had just added.
            for (int i = 0; i < kValues; ++i) {
                if (!CRegUtils::WriteDword(t.store, kSettingsKeyPath, name + std::to_string(i),
                                           i)) {
                    return 1;
                }
            }
            return 0;
        };
    };
    RaceResult race = RunAtOnce(t, {writer("a"), writer("b")});
    EXPECT_EQ(race.ends, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(race.unparsable, 0) << "of " << race.reads << " reads";
    int lost = 0;
    for (std::string name : {"a", "b"}) {
        for (int i = 0; i < kValues; ++i) {
            lost +=
                CRegUtils::ReadDword(t.store, kSettingsKeyPath, name + std::to_string(i), -1) == i
                    ? 0
                    : 1;
        }
    }
    EXPECT_EQ(lost, 0) << "values one writer wrote over the other's change";
}

TEST(ConcurrentSave, AWriterKilledWhileSavingLeavesOldOrNewValues) {
    TempStore t;
    std::random_device seedSource;
    const unsigned seed = seedSource();
    // The seed is shown on failure so that the same delays can be drawn again, though the exact
    // moment of each kill still depends on scheduling.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The delay is 0 to 20 milliseconds, so a kill can also come before the child has saved
    // anything.
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);

    constexpr int kRounds = 40;
    // Round 1 starts at generation 1000000 and round 2 at 2000000. The gap keeps a value left from
    // an earlier round below the new base, where the checks against base catch it. Round 40 starts
    // at 40000000, which still fits an int.
    constexpr int kGenerationsPerRound = 1000000;
    for (int round = 1; round <= kRounds; ++round) {
        // A complete save first, so the old values are one known generation.
        const int base = round * kGenerationsPerRound;
        SaveSettings(t.store, t.protector, Tagged("g", base));

        pid_t writer = nrv::test::StartChild([&t, base] {
            for (int generation = base + 1;; ++generation) {
                SaveSettings(t.store, t.protector, Tagged("g", generation));
            }
            // Not reached, as only the kill ends the loop; it gives the function its int result.
            return 0;
        });
        ASSERT_GT(writer, 0);
        const int delay = delayMicroseconds(random);
        ::usleep(static_cast<useconds_t>(delay));
        // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up.
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        // Waiting here makes sure the writer is gone before the file is looked at, and leaves no
        // zombie behind.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) +
                     " us");

        ASSERT_TRUE(t.Document()) << "the store file no longer parses";
        SavedSettings loaded;
        LoadSettings(t.store, t.protector, loaded);
        // Values are saved one after the other, so the interrupted save has
        // replaced a leading run of them; the rest hold the save before it.
        std::vector<int> generations;
        for (const auto& tag : TagsInSaveOrder(loaded)) {
            ASSERT_EQ(tag.front(), 'g') << tag;
            generations.push_back(std::stoi(tag.substr(1)));
        }
        // Finds the first field whose generation differs from that of the first field. If
        // generation 1000003 was cut off after four fields, the list holds four times 1000003 and
        // five times 1000002, and split is 4.
        std::size_t split = 1;
        while (split < generations.size() && generations[split] == generations[0]) {
            ++split;
        }
        const int newer = generations[0];
        // All fields agree when the kill fell between two saves or before the first one, so the
        // generation may be base itself.
        if (split == generations.size()) {
            EXPECT_GE(newer, base);
        } else {
            const int older = generations[split];
            EXPECT_GE(older, base);
            // A save starts only after the one before it is complete, so the two generations
            // differ by exactly one.
            EXPECT_EQ(newer, older + 1);
            for (std::size_t i = split; i < generations.size(); ++i) {
                EXPECT_EQ(generations[i], older) << "field " << i;
            }
        }
        ASSERT_EQ(nrv::test::FileNames(t.MachineFolder(), "machine-store.txt.corrupt"),
                  std::vector<std::string>{});
    }
    // Generation 1 is lower than any used in the rounds, so "pw-g1" can come only from this save.
    // Temporary files are checked only after it, since a killed writer may leave one behind during
    // the rounds.
    SaveSettings(t.store, t.protector, Tagged("g", 1));
    SavedSettings loaded;
    LoadSettings(t.store, t.protector, loaded);
    EXPECT_EQ(loaded.Password, "pw-g1");
    EXPECT_EQ(nrv::test::FileNames(t.MachineFolder(), "machine-store.txt.tmp"),
              std::vector<std::string>{})
        << "what a killed writer left is cleared";
}

} // namespace
