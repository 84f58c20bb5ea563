// The programs that hold a password keep their memory from other processes:
// they are not dumpable, so no core file is written and what /proc shows of
// their memory belongs to root, not to the user they run as. Checked from
// outside while each waits for its input, against a plain program as the
// control.
#include "support/ChildProgram.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using nrv::test::ChildProgram;

namespace {

// Programs run as "nobody" when the tests run as root, whom /proc shows as
// the owner either way.
std::vector<std::string> AsOtherUser(std::vector<std::string> argv) {
    if (geteuid() == 0) {
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    return argv;
}

uid_t RunsAs() {
    return geteuid() == 0 ? 65534 : geteuid();
}

// The owner of the process's memory as /proc gives it to everyone else.
std::optional<uid_t> MemoryOwner(pid_t pid) {
    struct stat st {};
    if (stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st.st_uid;
}

// Whether /proc comes to show `owner` for the memory of the child once it
// runs `program` (setpriv has exec'ed it, and main has begun).
bool MemoryComesToBelongTo(pid_t pid, const std::string& program, uid_t owner) {
    const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    return nrv::test::WaitUntil(10, [&] {
        return nrv::test::ReadFile(cmdline).rfind(program, 0) == 0 && MemoryOwner(pid) == owner;
    });
}

TEST(MemoryPrivacyTest, TheCommandLineAndTheEngineAreNotDumpable) {
    nrv::test::TempDir dir("nrvprivacy");
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    const std::string fifo = (dir / "script.sql").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);

    {
        ChildProgram control(AsOtherUser({"/bin/sleep", "30"}), {});
        EXPECT_TRUE(MemoryComesToBelongTo(control.Pid(), "/bin/sleep", RunsAs()));
    }
    {
        // Blocked opening the script, a FIFO nobody writes yet.
        ChildProgram cli(AsOtherUser({NRV_CLI_PATH, "--split", fifo}), {});
        EXPECT_TRUE(MemoryComesToBelongTo(cli.Pid(), NRV_CLI_PATH, 0));
    }
    {
        // Blocked reading its request.
        ChildProgram engine(AsOtherUser({NRV_ENGINE_PATH}), {input[0], -1, -1});
        EXPECT_TRUE(MemoryComesToBelongTo(engine.Pid(), NRV_ENGINE_PATH, 0));
    }
    close(input[0]);
    close(input[1]);
}

} // namespace
