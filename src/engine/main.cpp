// nrvsqldivevi-engine: runs one script for the dialog, which starts it once per
// run. The request comes on standard input and the records go to standard
// output; it is not meant to be started by hand.
#include "engine/EngineMain.h"
#include "platform/ProcessGuard.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main() {
    // The request that is read next holds the password.
    platform::KeepMemoryPrivate();
    // Records get a descriptor of their own, and whatever a driver prints on
    // standard output goes to standard error, where it cannot break a record.
    const int records = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (records < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("nrvsqldivevi-engine: standard output");
        return 2;
    }
    return engine::EngineMain(STDIN_FILENO, records);
}
