// Finds a secret in files: every regular file under a folder whose bytes hold
// it. Suites that must show a password is written nowhere in clear scan each
// folder they let the program write to.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nrv::test {

// Regular files under `root` (itself included when it is a file) that contain
// `needle`; symbolic links are not followed. A missing root holds nothing.
std::vector<std::filesystem::path> FilesContaining(const std::filesystem::path& root,
                                                   std::string_view needle);

// The same over several roots and several forms of the secret at once.
std::vector<std::filesystem::path>
FilesContainingAny(const std::vector<std::filesystem::path>& roots,
                   const std::vector<std::string>& needles);

// The forms a secret would take in a store file were it kept in clear: its
// bytes, and its bytes in lower- and upper-case hex.
std::vector<std::string> ClearForms(std::string_view secret);

} // namespace nrv::test
