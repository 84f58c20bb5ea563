// File operations shared by the store and the password key: whole-file reads,
// durable temporary files and flushing a folder's entries to disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace platform {

// The whole content of `file`; none on failure, with `error` telling why
// (no_such_file_or_directory when it does not exist).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::error_code& error);

// Writes `bytes` to a new file in `folder` named `prefix` plus a random
// suffix, with permissions `mode` and, where this user may, group `group`,
// and flushes it to disk. Gives the file's path; none on failure, leaving
// nothing behind.
std::optional<std::filesystem::path> WriteDurableTempFile(const std::filesystem::path& folder,
                                                          std::string_view prefix,
                                                          std::span<const std::uint8_t> bytes,
                                                          mode_t mode, gid_t group);

// Flushes the entries of `folder` to disk, so that a rename or link in it
// survives a crash.
bool SyncFolder(const std::filesystem::path& folder);

// Whether this process may create files in `folder`, or in the nearest
// folder above it that exists when it does not exist yet.
bool CanCreateFilesIn(const std::filesystem::path& folder);

} // namespace platform
