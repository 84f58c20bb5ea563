/*
 * Searches file contents for byte strings, and produces the spellings of a secret to search for.
 * One search takes a single root and needle, reading each regular file whole; the other runs it
 * for every pair of root and needle and merges the hits. The strings from ClearForms are meant to
 * be passed as the needles of the merged search.
 */
#include "support/TreeScan.h"

#include "support/TempDir.h"

#include <algorithm>
#include <cctype>

namespace nrv::test {

std::vector<std::filesystem::path> FilesContaining(const std::filesystem::path& root,
                                                   std::string_view needle) {
    std::vector<std::filesystem::path> hits;
    std::error_code ec;
    auto check = [&](const std::filesystem::path& file) {
        if (ReadFile(file).find(needle) != std::string::npos) {
            hits.push_back(file);
        }
    };
    // A root that is itself a file is checked here, since a directory iterator cannot open it.
    // symlink_status looks at the root itself, so a link to a file does not count as one.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(root, ec))) {
        check(root);
        return hits;
    }
    for (std::filesystem::recursive_directory_iterator
             it(root, std::filesystem::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        // is_regular_file follows links and would accept a link to a file, hence the second test.
        // Linked folders are not entered, as the iterator's options do not ask for it.
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            check(it->path());
        }
    }
    return hits;
}

std::vector<std::filesystem::path>
FilesContainingAny(const std::vector<std::filesystem::path>& roots,
                   const std::vector<std::string>& needles) {
    std::vector<std::filesystem::path> hits;
    for (const auto& root : roots) {
        for (const auto& needle : needles) {
            for (auto& file : FilesContaining(root, needle)) {
                // A file that holds two forms of the secret, or lies under two overlapping roots,
                // is listed once, at its first hit.
                if (std::find(hits.begin(), hits.end(), file) == hits.end()) {
                    hits.push_back(std::move(file));
                }
            }
        }
    }
    return hits;
}

std::vector<std::string> ClearForms(std::string_view secret) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : secret) {
        // Made unsigned before the shift: a byte such as 0xE9 may be negative as a plain char and
        // would index outside the table. Here it gives 14 and 9, so "e9", and "E9" in the
        // upper-case form.
        auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    std::string upper = hex;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return {std::string(secret), hex, upper};
}

} // namespace nrv::test
