// Temporary folders under the system's temporary directory, private to this
// user (mkdtemp makes them 0700).
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace nrv::test {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = buf.data();
}

} // namespace nrv::test
