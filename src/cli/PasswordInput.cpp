#include "cli/PasswordInput.h"

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace cli {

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

class Terminal {
public:
    Terminal() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

void StripLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

} // namespace

std::optional<std::string> ReadPassword(const std::string& user, bool fromStdin,
                                        std::string& error) {
    std::string line;
    if (fromStdin) {
        if (!std::getline(std::cin, line) && line.empty()) {
            error = "--password-stdin: no password line on standard input";
            return std::nullopt;
        }
        StripLineEnd(line);
        return line;
    }
    Terminal terminal;
    termios saved{};
    if (terminal.Fd() < 0 || tcgetattr(terminal.Fd(), &saved) != 0) {
        error = "no terminal to ask for the password of " + user +
                "; give it on standard input with --password-stdin";
        return std::nullopt;
    }
    // Echo goes off, dropping anything typed ahead, before the prompt shows:
    // what is typed after it is never echoed.
    EchoOff echoOff(terminal.Fd(), saved);
    const std::string prompt = "Password for " + user + ": ";
    if (write(terminal.Fd(), prompt.data(), prompt.size()) < 0) {
        error = "cannot write the password prompt to the terminal";
        return std::nullopt;
    }
    char c = 0;
    ssize_t got = 0;
    while ((got = read(terminal.Fd(), &c, 1)) == 1 && c != '\n') {
        line += c;
    }
    if (got < 0) {
        error = "cannot read the password from the terminal";
        return std::nullopt;
    }
    StripLineEnd(line);
    return line;
}

} // namespace cli
