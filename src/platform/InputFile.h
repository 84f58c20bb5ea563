// A file opened for reading bytes exactly as they are stored, without denying
// other programs any access, and never inherited by a child process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr const char* kStandardInputName = "-";

class InputFile {
public:
    InputFile() noexcept;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when `path` cannot be opened or is a folder, with the system's
    // reason in `why`. The path "-" opens standard input, as command-line
    // programs take it.
    bool Open(const std::string& path, std::string& why);
    bool IsOpen() const noexcept;
    void Close() noexcept;

    // Reads up to `size` bytes: the count, 0 at the end of the file, -1 on an
    // error.
    long Read(char* buffer, std::size_t size);

    // What the system tells of the open file, so that a reader can see it
    // change: its kind, its size and when it was last written.
    struct State {
        bool regular = false; // a file on a disk: not a pipe, a device or a console
        std::uint64_t size = 0;
        std::int64_t written = 0; // the system's own clock, finer than a second
        std::int64_t changed = 0; // when the file or what is known of it changed
        // True when the times above lie far enough in the past that a write
        // after this look moves them: a file system keeps times in steps
        // (a clock tick, or whole seconds), and two writes within one step
        // leave the same time behind.
        bool settled = false;
    };
    // False when the system cannot say.
    bool GetState(State& state) const;

    // What the path the file was opened by names now.
    enum class PathNames {
        ThisFile,
        AnotherFile, // replaced, by a rename over it for one
        Nothing,     // deleted; the open file still reads whole
    };
    // The open file's state and what `path` names, at the cost of about one
    // system call when neither the file nor its folder changed. False when
    // the system cannot say.
    bool Look(const std::string& path, State& state, PathNames& names);

    // Reads up to `size` bytes at `offset` without moving on from where Read
    // is: the count, 0 past the end, -1 on an error.
    long ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const;

private:
    // A descriptor on Linux, a HANDLE on Windows.
    std::intptr_t handle_;
    // Which file is open: device and inode, or the volume's file index.
    std::uint64_t volume_ = 0;
    std::uint64_t id_ = 0;
    // Where the system tells a rename by its folder's time (Windows): the
    // folder last looked at and its time then.
    struct FolderLook {
        std::string path;
        std::int64_t written = 0;
        bool settled = false;
    };
    FolderLook folder_;
};

} // namespace platform
