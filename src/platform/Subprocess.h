// A program started with its standard input and output connected to this
// process, its standard error shared, and no other handle of this process
// inherited. It is killed and waited for when it goes away before Wait(), so
// no path leaves a stray process behind.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Subprocess {
public:
    virtual ~Subprocess() = default;

    // Starts `path` without arguments; null with `error` set when it cannot
    // be started.
    static std::unique_ptr<Subprocess> Start(const std::string& path, std::string& error);

    // Descriptors for StreamIo: the program's standard input and output.
    virtual int InputFd() const noexcept = 0;
    virtual int OutputFd() const noexcept = 0;
    // The program sees the end of its input.
    virtual void CloseInput() noexcept = 0;
    virtual void CloseOutput() noexcept = 0;

    virtual void Kill() noexcept = 0;
    // Waits for the program to end and says how it ended, in this system's
    // terms ("it exited with status 3", "it was killed by signal SIGKILL").
    virtual std::string Wait() noexcept = 0;

    // The process id, while it runs.
    virtual long Id() const noexcept = 0;
};

} // namespace platform
