// nrvsqldivevi-engine: runs one script for the dialog, which starts it once per
// run. The request comes on standard input and the records go to standard
// output; it is not meant to be started by hand.
#include "easyodbc/NoConnectionPooling.h"
#include "engine/EngineMain.h"
#include "platform/ProcessGuard.h"
#include "platform/StandardStreams.h"

#include <cstdio>
#include <string>

int main() {
    // The request that is read next holds the password.
    platform::KeepMemoryPrivate();
    // Before anything reaches ODBC: every connection of a run is a new session.
    const easyodbc::NoConnectionPooling noPooling;
    // Records get a descriptor of their own, and whatever a driver prints on
    // standard output goes to standard error, where it cannot break a record.
    int records = -1;
    std::string error;
    if (!platform::SetAsideStandardOutput(records, error)) {
        std::fprintf(stderr, "nrvsqldivevi-engine: standard output: %s\n", error.c_str());
        return 2;
    }
    // With pooling still on, the run is refused: the dialog shows why.
    return engine::EngineMain(0, records, noPooling.Error());
}
