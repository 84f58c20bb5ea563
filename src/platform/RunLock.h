// The lock of the user's ODBC file, which this user's processes take in
// turn: while one holds it, every other one that asks waits. The system drops
// it when the holder's process ends, however it ends, so a killed run never
// leaves it taken. The holder changes the file only through an OdbcFileEdit,
// which replaces it whole.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// A change of the locked ODBC file made on a private copy and put in place
// whole, or not at all: a kill at any moment leaves the old file or the new
// one, and a reader never sees half of one.
class OdbcFileEdit {
public:
    // Without Replace, the copy is removed and the file stays as it was. The
    // installer of this process is pointed back at the user's file either way.
    virtual ~OdbcFileEdit() = default;

    // The file's whole content when the edit began.
    virtual const std::string& Before() const = 0;
    // The private copy that this process's ODBC installer reads and writes
    // instead of the user's file until Replace; empty where the installer
    // keeps data sources elsewhere (the Windows registry), so there is no
    // file to replace.
    virtual const std::string& CopyPath() const = 0;
    // Points the installer back at the user's file and puts `text` in its
    // place by one rename, with the file's owner, group and permissions; a
    // symbolic link stays a link to the file it named. False, with `error`
    // saying why, when the file was left as it was.
    virtual bool Replace(const std::string& text, std::string& error) = 0;

protected:
    OdbcFileEdit() = default;
};

class RunLock {
public:
    // Told the process id of the holder (0 when the system cannot say) once,
    // before the wait begins.
    using WaitNotice = std::function<void(long holderPid)>;

    virtual ~RunLock() = default;

    // Waits until this process holds the lock of the ODBC file `path`. The
    // lock belongs to the file, not to the name: every name that reaches it
    // (a symbolic link, another hard link, another mount) meets the same
    // lock, and it stays with the file this process puts in its place. A
    // missing file is created empty. Threads of one process take it in turn
    // too. Null, with `error` saying why, when it cannot be locked.
    static std::unique_ptr<RunLock> Acquire(const std::string& path, const WaitNotice& waiting,
                                            std::string& error);

    // Starts a change of the locked file. Null, with `error` saying why, when
    // the file cannot be replaced whole safely (it has another hard link, its
    // folder takes no new file, its owner cannot be kept).
    virtual std::unique_ptr<OdbcFileEdit> BeginEdit(std::string& error) = 0;

protected:
    RunLock() = default;
};

} // namespace platform
