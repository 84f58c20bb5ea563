/*
 * Forks the test process to run a function apart from it, and turns failures into texts in which
 * empty means success. RunInChild brings the function's text back through a pipe, waits for the
 * child and adds how it ended. StartChild gives just the process id, so its caller has to wait and
 * can pass the status to DescribeChildEnd.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nrv::test {

std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        return std::string("fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        // An exception must not get past this point, or the child would unwind into its copy of
        // the running test.
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("child threw: ") + e.what();
        } catch (...) {
            result = "child threw";
        }
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The pipe is read to its end before waiting: a child with a report larger than the pipe holds
    // would block in write and never exit.
    std::string report;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        report.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return report + DescribeChildEnd(status);
}

pid_t StartChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

std::string DescribeChildEnd(int status) {
    if (WIFSIGNALED(status)) {
        return "child killed by signal " + std::to_string(WTERMSIG(status));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return {};
}

std::string DropRootPrivileges() {
    if (::geteuid() != 0) {
        return {};
    }
    passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return "no user \"nobody\" on this machine";
    }
    // The user id goes last, because without root the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
        return std::string("cannot become \"nobody\": ") + std::strerror(errno);
    }
    // Trying to return to root shows that no saved id was left behind.
    if (::geteuid() == 0 || ::setuid(0) == 0) {
        return "still able to act as root after dropping privileges";
    }
    return {};
}

} // namespace nrv::test
