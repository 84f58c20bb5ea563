// The path a host (Linux) program sees for a path of a test program. Under
// Wine the tests keep their files on the Z: drive, which is the host's root,
// and the drivers that open the files are the host's.
#pragma once

#include <filesystem>
#include <string>

namespace nrv::test {

inline std::string HostPath(const std::filesystem::path& path) {
#ifdef _WIN32
    std::string text = path.string();
    if (text.size() >= 2 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':') {
        text.erase(0, 2);
    }
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
#else
    return path.string();
#endif
}

} // namespace nrv::test
