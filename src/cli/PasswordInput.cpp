#include "cli/PasswordInput.h"

#include "core/WipeSecret.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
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

// Moves the password out of `line` and wipes what the move leaves there (a
// short text lives inside the string object itself and is copied, not moved).
std::optional<std::string> HandOver(std::string& line) {
    std::optional<std::string> password(std::move(line));
    core::WipeSecret(line);
    return password;
}

// Reads one line from `fd` a byte at a time: nothing of the password stays
// in a stream buffer, and nothing after the line is consumed. The line grows
// into a fresh buffer and the old one is wiped, so no copy is left behind.
// False when reading failed; `got` tells whether a byte came at all.
bool ReadLine(int fd, std::string& line, bool& got) {
    line.reserve(128);
    got = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0 || c == '\n') {
            got = got || n == 1;
            return true;
        }
        got = true;
        if (line.size() == line.capacity()) {
            std::string bigger;
            bigger.reserve(line.capacity() * 2);
            bigger.append(line);
            core::WipeSecret(line);
            line.swap(bigger);
        }
        line += c;
    }
}

} // namespace

std::optional<std::string> ReadPassword(const std::string& user, bool fromStdin,
                                        std::string& error) {
    std::string line;
    bool got = false;
    if (fromStdin) {
        if (!ReadLine(STDIN_FILENO, line, got) || !got) {
            error = "--password-stdin: no password line on standard input";
            return std::nullopt;
        }
        StripLineEnd(line);
        return HandOver(line);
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
    if (!ReadLine(terminal.Fd(), line, got)) {
        error = "cannot read the password from the terminal";
        return std::nullopt;
    }
    StripLineEnd(line);
    return HandOver(line);
}

bool IsStandardInput(const std::string& path) {
    struct stat script {};
    struct stat input {};
    return fstat(STDIN_FILENO, &input) == 0 && stat(path.c_str(), &script) == 0 &&
           script.st_dev == input.st_dev && script.st_ino == input.st_ino;
}

} // namespace cli
