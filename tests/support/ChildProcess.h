// Runs part of a test in a forked child, for what must happen in another
// process: a second program saving at the same time, or a user without the
// rights of the one running the tests.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace nrv::test {

// Runs `body` in a child process and gives back what it returned: the empty
// text when all went well, else a description of what failed. A child that
// throws, or dies, is reported as such. The child leaves through _exit, so
// none of the parent's fixtures are torn down twice.
std::string RunInChild(const std::function<std::string()>& body);

// Starts `body` in a child process that leaves through _exit with what the
// body returns (99 when it throws) and gives the child's process id, for a
// caller that lets several children run at once and waits for them itself.
pid_t StartChild(const std::function<int()>& body);

// How a child ended, from waitpid's status: the empty text for exit code 0.
std::string DescribeChildEnd(int status);

// Inside a child: when running as root, becomes the user "nobody" for good, so
// that permissions apply. Gives the empty text on success, else why not.
std::string DropRootPrivileges();

} // namespace nrv::test
