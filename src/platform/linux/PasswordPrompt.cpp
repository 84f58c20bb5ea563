#include "platform/PasswordPrompt.h"

#include "platform/linux/UniqueFd.h"

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// The terminal's settings while echo is off, for a signal that ends the
// program during the prompt: the user's shell must not be left without echo.
int gTerminal = -1;
termios gSaved{};

extern "C" void RestoreAndReraise(int signal) {
    tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EchoOff {
public:
    EchoOff(int fd, const termios& saved) : fd_(fd) {
        gTerminal = fd;
        gSaved = saved;
        for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
            std::signal(s, RestoreAndReraise);
        }
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        tcsetattr(fd_, TCSAFLUSH, &gSaved);
        for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
            std::signal(s, SIG_DFL);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
};

} // namespace

std::optional<std::string> ReadHiddenLine(const std::string& prompt, std::string& error) {
    UniqueFd terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios saved{};
    if (!terminal.IsOpen() || tcgetattr(terminal.Get(), &saved) != 0) {
        error = "no terminal";
        return std::nullopt;
    }
    // Echo goes off, dropping anything typed ahead, before the prompt shows:
    // what is typed after it is never echoed.
    EchoOff echoOff(terminal.Get(), saved);
    if (::write(terminal.Get(), prompt.data(), prompt.size()) < 0) {
        error = "cannot write the password prompt to the terminal";
        return std::nullopt;
    }
    // Room for any password typed by hand, so the line never moves to a
    // bigger block and leaves a copy of what was typed in the old one.
    std::string line;
    line.reserve(1024);
    char c = 0;
    ssize_t got = 0;
    while ((got = ::read(terminal.Get(), &c, 1)) == 1 && c != '\n') {
        line += c;
    }
    if (got < 0) {
        error = "cannot read the password from the terminal";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace platform
