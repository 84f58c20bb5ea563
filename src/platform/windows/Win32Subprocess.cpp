// The engine's channel on Windows is two anonymous pipes, one each way. Only
// the child's ends and its standard error are inherited, named in the
// process's handle list, so a child started at the same moment by another
// thread never holds a pipe open by accident.
#include "platform/Subprocess.h"
#include "platform/windows/WinError.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace platform {
namespace {

// What an engine that was killed here exits with; a crash gives the
// exception code (0xC0000005 and so on) instead.
constexpr DWORD kKilledExitCode = 0xC000013A; // STATUS_CONTROL_C_EXIT

// Codes from 0xC0000000 up are the error statuses that an unhandled exception leaves: 0xC0000005
// gives "it ended with exception code 0xC0000005", while 3 gives "it exited with status 3". A
// child stopped by Kill gets the first form too, since kKilledExitCode lies in that range.
std::string HowItEnded(DWORD code) {
    if (code >= 0xC0000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        return std::string("it ended with exception code ") + hex;
    }
    return "it exited with status " + std::to_string(code);
}

// A C runtime descriptor over `handle`, which it then owns.
int DescriptorOf(UniqueHandle& handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), flags | _O_BINARY);
    if (fd >= 0) {
        handle.Release();
    }
    return fd;
}

// Holds the attribute list that limits inheritance to the handles in `inherited`. The list keeps a
// pointer to that vector's array, not a copy, so the vector must outlive this object and must not
// grow after construction. Copying is off because list_ points into storage_.
class ProcThreadAttributes {
public:
    explicit ProcThreadAttributes(std::vector<HANDLE>& inherited) : inherited_(inherited) {
        // The first call is expected to fail: without a buffer it only reports how many bytes a
        // list of one attribute takes. The second call builds the list in storage of that size.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        ready_ = ::InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
                 ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                             inherited_.data(), inherited_.size() * sizeof(HANDLE),
                                             nullptr, nullptr);
    }
    ProcThreadAttributes(const ProcThreadAttributes&) = delete;
    ProcThreadAttributes& operator=(const ProcThreadAttributes&) = delete;
    ~ProcThreadAttributes() {
        if (list_ != nullptr) {
            ::DeleteProcThreadAttributeList(list_);
        }
    }
    bool Ready() const { return ready_; }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<HANDLE>& inherited_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ready_ = false;
};

class Win32Subprocess final : public Subprocess {
public:
    Win32Subprocess(UniqueHandle process, DWORD id, int inputFd, int outputFd) noexcept
        : process_(std::move(process)), id_(id), inputFd_(inputFd), outputFd_(outputFd) {}
    Win32Subprocess(const Win32Subprocess&) = delete;
    Win32Subprocess& operator=(const Win32Subprocess&) = delete;
    ~Win32Subprocess() override {
        // Wait closes process_, so this runs only for a child that has not been waited for. Kill
        // comes first because Wait has no time limit, and a child still at work would hold up the
        // destructor.
        if (process_.IsOpen()) {
            Kill();
            Wait();
        }
        CloseInput();
        CloseOutput();
    }

    int InputFd() const noexcept override { return inputFd_; }
    int OutputFd() const noexcept override { return outputFd_; }
    void CloseInput() noexcept override { CloseFd(inputFd_); }
    void CloseOutput() noexcept override { CloseFd(outputFd_); }

    void Kill() noexcept override {
        if (process_.IsOpen()) {
            ::TerminateProcess(process_.Get(), kKilledExitCode);
        }
    }

    std::string Wait() noexcept override {
        // Both pipes are closed before the wait: a child reading its input sees the end of it, and
        // one blocked on a full output pipe gets a write error instead of blocking for good.
        // Output not read by now is lost.
        CloseInput();
        CloseOutput();
        ::WaitForSingleObject(process_.Get(), INFINITE);
        DWORD code = 0;
        const bool known = ::GetExitCodeProcess(process_.Get(), &code);
        process_.Reset();
        // With the handle closed, Windows may give the same id to another process, so Id answers
        // -1 from here on.
        id_ = 0;
        return known ? HowItEnded(code) : "its exit code is unknown";
    }

    long Id() const noexcept override { return id_ == 0 ? -1 : static_cast<long>(id_); }

private:
    static void CloseFd(int& fd) noexcept {
        if (fd >= 0) {
            ::_close(fd);
            // The -1 turns a second close into a no-op, as when the destructor runs after Wait;
            // the old number could by then belong to another open file.
            fd = -1;
        }
    }

    UniqueHandle process_;
    DWORD id_;
    int inputFd_;
    int outputFd_;
};

bool MakePipe(UniqueHandle& read, UniqueHandle& write) {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    // Without security attributes neither end is inheritable; Start then marks just the child's
    // two.
    if (!::CreatePipe(&r, &w, nullptr, 0)) {
        return false;
    }
    read.Reset(r);
    write.Reset(w);
    return true;
}

// The handle the child writes its errors to: this process's standard error,
// or the null device when it has none (a program without a console).
UniqueHandle ChildErrorHandle() {
    const HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
    HANDLE copy = nullptr;
    // The duplicate is inheritable even if the original is not, and its owner can close it without
    // closing this process's own standard error.
    if (own != nullptr && own != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
        return UniqueHandle(copy);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return UniqueHandle(::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr));
}

} // namespace

std::unique_ptr<Subprocess> Subprocess::Start(const std::string& path, std::string& error) {
    UniqueHandle childInput;
    UniqueHandle parentInput;
    UniqueHandle parentOutput;
    UniqueHandle childOutput;
    if (!MakePipe(childInput, parentInput) || !MakePipe(parentOutput, childOutput)) {
        error = WindowsErrorText(::GetLastError());
        return nullptr;
    }
    UniqueHandle childError = ChildErrorHandle();
    ::SetHandleInformation(childInput.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(childOutput.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    std::vector<HANDLE> inherited = {childInput.Get(), childOutput.Get()};
    if (childError.IsOpen()) {
        inherited.push_back(childError.Get());
    }
    ProcThreadAttributes attributes(inherited);
    if (!attributes.Ready()) {
        error = WindowsErrorText(::GetLastError());
        return nullptr;
    }
    STARTUPINFOEXA startup{};
    // The size is that of the extended structure, which must go together with
    // EXTENDED_STARTUPINFO_PRESENT below for the attribute list to be read.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput.Get();
    startup.StartupInfo.hStdOutput = childOutput.Get();
    startup.StartupInfo.hStdError = childError.IsOpen() ? childError.Get() : nullptr;
    startup.lpAttributeList = attributes.Get();

    // The quotes keep a path with spaces, such as C:\My Tools\engine.exe, together as the child's
    // first argument.
    std::string commandLine = "\"" + path + "\"";
    PROCESS_INFORMATION info{};
    // No console window of its own: a child of the dialog would flash one.
    if (!::CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                          &startup.StartupInfo, &info)) {
        error = WindowsErrorText(::GetLastError());
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    UniqueHandle process(info.hProcess);
    // This process must drop its copies of the child's ends: while it held the write end of the
    // output pipe, a read from parentOutput would not reach the end after the child exits.
    childInput.Reset();
    childOutput.Reset();

    const int inputFd = DescriptorOf(parentInput, _O_WRONLY);
    const int outputFd = DescriptorOf(parentOutput, _O_RDONLY);
    // The process is already running, so it gets its owner before the descriptors are checked. On
    // failure the return destroys `child`, which kills the process, waits for it and closes a
    // descriptor that did open; a handle that got none stays with its UniqueHandle.
    auto child =
        std::make_unique<Win32Subprocess>(std::move(process), info.dwProcessId, inputFd, outputFd);
    if (inputFd < 0 || outputFd < 0) {
        error = "no C runtime descriptor for the pipes";
        return nullptr;
    }
    return child;
}

} // namespace platform
