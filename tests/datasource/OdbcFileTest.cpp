// The user's ODBC file is changed only by putting a whole new file in its
// place: the temporary data source's section as the installer wrote it, and
// every other byte as the user left it.
#include "datasource/OdbcFileText.h"
#include "datasource/TempDataSource.h"
#include "datasource/TempDataSourceRun.h"
#include "support/DriverRegistration.h"
#include "support/OdbcSandbox.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using nrv::test::OdbcSandbox;

namespace {

const std::string kName = datasource::TempDataSourceName;
const std::string kNew = "[SQLDiveviTempDSN]\nDriver=New\n";

// The result is the text of `before`, with only the named section taken from `after`. The other
// sections in `after` are spaced differently on purpose, to show that none of their text gets
// through.
TEST(OdbcFileTextTest, OnlyTheNamedSectionChanges) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        std::string expected;
    };
    const std::string user = "; my sources\n[A]\n  Database   =  /a b  \n# note\n\n";
    // The name matches without regard to case or to blanks inside the brackets. An existing
    // section is replaced where it stood, even when `after` has it at the end, and comments that
    // follow its keys stay with the next section. A new section goes at the end, after a blank
    // line unless the file is empty or already ends in one.
    const std::vector<Case> cases = {
        {"appended after a blank line", user, "[A]\nDatabase=/a b\n" + kNew, user + kNew},
        {"appended to a file without a final line end", "[A]\nx=1", kNew, "[A]\nx=1\n\n" + kNew},
        {"into an empty file", "", kNew, kNew},
        {"replaced where it stood, the next section's comment kept",
         "[A]\nx=1\n[sqldivevitempdsn] ; old\nDriver=Old\n; about B\n\n[B]\ny=2\n",
         "[A]\nx=1\n[B]\ny=2\n" + kNew, "[A]\nx=1\n" + kNew + "; about B\n\n[B]\ny=2\n"},
        {"replaced before a header that follows at once",
         "[SQLDiveviTempDSN]\nDriver=Old\n[B]\ny=2\n", kNew + "\n[B]\ny=2\n",
         kNew + "\n[B]\ny=2\n"},
        {"a second section of the name taken out",
         "[SQLDiveviTempDSN]\nDriver=Old\n[B]\n[ SQLDiveviTempDSN ]\nDriver=Older\n", kNew,
         kNew + "\n[B]\n"},
        {"removed", "[A]\n[SQLDiveviTempDSN]\nDriver=Old\n\n[B]\n", "[A]\n[B]\n", "[A]\n\n[B]\n"},
        {"an indented bracket is no header to the installer", " [SQLDiveviTempDSN]\nx=1\n", kNew,
         " [SQLDiveviTempDSN]\nx=1\n\n" + kNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(datasource::WithSectionsOf(c.before, c.after, kName), c.expected);
    }
}

class OdbcFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::RegisterDrivers();
        // The tests put a link or a file of their own at this path, and creating either fails if
        // something is already there.
        std::filesystem::remove(file_);
    }
    // The next test finds an empty file of its own, not a link.
    void TearDown() override {
        std::filesystem::remove(file_);
        std::ofstream(file_).flush();
    }
    // The folder holds the file and nothing the run left behind.
    std::vector<std::string> FolderOf(const std::filesystem::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    nrv::test::TempDir dir_{"nrvodbcfile"};
    std::filesystem::path file_ = OdbcSandbox::Instance().OdbcIni();
};

TEST_F(OdbcFileTest, ARegistrationKeepsEveryOtherByteTheLinkAndThePermissions) {
    std::filesystem::create_directory(dir_ / "real");
    const auto real = dir_ / "real" / "user.ini";
    const std::string user = "; the user's own notes\n[Mine]\nDriver = SQLite3\n"
                             "Database   =  /srv/mine.db\n# kept as written\n";
    dir_.WriteFile("real/user.ini", user);
    // The mode is set with chmod because the umask does not affect it. A replacement file does not
    // inherit the mode of the old one, so finding 0640 later shows that it was carried over.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, file_);

    datasource::TempDataSourceRun run;
    ASSERT_EQ(run.Resolve(core::DbTypeAccess, "/data/x.mdb", "", 1), kName);

    // A rename onto the link's own path would have turned the link into a plain file, so both the
    // link and its target are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(std::filesystem::read_symlink(file_), real);
    const std::string now = nrv::test::ReadFile(real);
    ASSERT_EQ(now.substr(0, user.size()), user);
    EXPECT_EQ(now.find("[SQLDiveviTempDSN]\nDriver=Microsoft Access Driver (*.mdb)\n"), user.size())
        << now;
    struct stat info {};
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(FolderOf(dir_ / "real"), std::vector<std::string>{"user.ini"});
}

TEST_F(OdbcFileTest, AFileWithSeveralNamesIsRefusedAndLeftAsItWas) {
    const std::string user = "[Mine]\nDriver=SQLite3\n";
    dir_.WriteFile("linked.ini", user);
    // Both names now lead to one file. Putting a new file under one of them would leave the other
    // with the old content, hence the refusal.
    std::filesystem::create_hard_link(dir_ / "linked.ini", file_);

    std::vector<std::string> notes;
    datasource::TempDataSourceRun run([&](const std::string& note) { notes.push_back(note); });
    // An empty name is how Resolve reports failure; the reason arrives through the callback as a
    // single note.
    EXPECT_EQ(run.Resolve(core::DbTypeSqlServer, "srv", "db", 1), "");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("has 2 names (hard links)"), std::string::npos) << notes[0];
    EXPECT_EQ(nrv::test::ReadFile(file_), user);
    EXPECT_EQ(nrv::test::ReadFile(dir_ / "linked.ini"), user);
    // Equal contents alone could also come from two separate files. A count of 2 shows that the
    // names still share one.
    EXPECT_EQ(std::filesystem::hard_link_count(file_), 2u);
}

TEST_F(OdbcFileTest, AFailedRegistrationLeavesTheFileAndNoCopy) {
    // The file starts with a temporary section of its own, so a remove or an add made directly on
    // it would show as a difference.
    const std::string user = "[SQLDiveviTempDSN]\nDriver=SQL Server\nServer=before\n";
    dir_.WriteFile("start.ini", user);
    // A copy rather than a hard link, since a file with two names would be refused before any
    // registration was tried.
    std::filesystem::copy_file(dir_ / "start.ini", file_);
    // The last add fails in the setup routine: the first add and the remove
    // were made on the copy only.
    datasource::TempDataSourceRun run;
    EXPECT_EQ(run.Resolve(core::DbTypeSqlServer, "srv", "db\nx", 1), "");
    EXPECT_EQ(nrv::test::ReadFile(file_), user);
    const auto names = FolderOf(OdbcSandbox::Instance().Dir());
    // The sandbox folder holds other files too, so only names with the mark of a working copy
    // count as failures.
    for (const auto& name : names) {
        EXPECT_EQ(name.find(".nrvsqldivevi-"), std::string::npos) << name;
    }
}

} // namespace
