// Where the Windows tests make their temporary folders: under the host folder wine-run.sh
// gives each test program (on the Z: drive, so host drivers can open what is
// in them), or the system's temporary folder outside Wine.
#include "support/TempDir.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>

namespace nrv::test {
namespace {

std::filesystem::path TempRoot() {
    if (const char* host = std::getenv("NRV_WINE_HOST_DIR")) {
        return std::filesystem::path(std::string("Z:") + host) / "tmp";
    }
    return std::filesystem::temp_directory_path();
}

} // namespace

TempDir::TempDir(const std::string& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    const auto root = TempRoot();
    std::filesystem::create_directories(root);
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = root / (prefix + "." + std::to_string(random() % 1000000000));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder under " + root.string());
}

} // namespace nrv::test
