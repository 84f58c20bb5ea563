// The protected form is "nrvp", a format version byte, the nonce, then the
// crypto_secretbox of the password (its tag first). The key is
// generichash(key = key file bytes, message = purpose + machine id), so neither
// the key file nor the machine id alone opens it. Key material is wiped after
// every use.
#include "machinestore/linux/SodiumPasswordProtector.h"

#include "platform/linux/FileUtil.h"
#include "platform/linux/UniqueFd.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machinestore {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'n', 'r', 'v', 'p'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = kMagic.size() + 1;
constexpr std::size_t kKeyFileSize = 32;
constexpr std::string_view kPurpose = "nrvsqldivevi saved password, format 1";

// Wipes what it holds when it goes away.
struct SecretBytes {
    std::array<std::uint8_t, crypto_secretbox_KEYBYTES> bytes{};
    ~SecretBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::optional<std::string> ReadMachineId(const std::filesystem::path& file) {
    std::error_code ec;
    auto text = platform::ReadWholeFile(file, ec);
    if (!text) {
        return std::nullopt;
    }
    while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) {
        text->pop_back();
    }
    if (text->empty()) {
        return std::nullopt;
    }
    return text;
}

// The key is read from a regular file of its own only, never through a
// symbolic link: a link planted in the folder would give a key that whoever
// planted it knows, or one that is gone the next time.
bool ReadKeyFile(const std::filesystem::path& file, SecretBytes& out, std::string& error) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.IsOpen()) {
        error = "the key file " + file.string() +
                (errno == ELOOP ? " is a symbolic link" : ": " + std::string(std::strerror(errno)));
        return false;
    }
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(kKeyFileSize)) {
        error = "the key file " + file.string() + " is not a file of " +
                std::to_string(kKeyFileSize) + " bytes";
        return false;
    }
    std::size_t got = 0;
    while (got < kKeyFileSize) {
        const ssize_t n = ::read(fd.Get(), out.bytes.data() + got, kKeyFileSize - got);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            error = "the key file " + file.string() + " could not be read";
            return false;
        }
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

// Makes the key file of `target` exist. A new key is written in full to a
// temporary file and linked into place, so two programs creating it at once
// both end up with the one that was linked first, and no reader ever sees half
// a key.
bool EnsureKeyFile(const KeyFolders::WriteTarget& target) {
    std::filesystem::path keyFile = target.folder / SodiumPasswordProtector::kKeyFileName;
    // Whatever stands at the name, a link to nowhere included, is left to
    // the reading, which says what is wrong with it.
    struct stat info {};
    if (::lstat(keyFile.c_str(), &info) == 0) {
        return true;
    }
    SecretBytes fresh;
    randombytes_buf(fresh.bytes.data(), kKeyFileSize);
    auto temp = platform::WriteDurableTempFile(
        target.folder, std::string(SodiumPasswordProtector::kKeyFileName) + ".tmp",
        std::span(fresh.bytes.data(), kKeyFileSize), target.fileMode, target.group);
    if (!temp) {
        return false;
    }
    bool linked = ::link(temp->c_str(), keyFile.c_str()) == 0 || errno == EEXIST;
    ::unlink(temp->c_str());
    platform::SyncFolder(target.folder);
    return linked;
}

bool DeriveKey(const std::filesystem::path& keyFile, const std::string& machineId, SecretBytes& out,
               std::string& error) {
    SecretBytes fileKey;
    if (!ReadKeyFile(keyFile, fileKey, error)) {
        return false;
    }
    std::string message(kPurpose);
    message += '\0';
    message += machineId;
    return crypto_generichash(out.bytes.data(), out.bytes.size(),
                              reinterpret_cast<const unsigned char*>(message.data()),
                              message.size(), fileKey.bytes.data(), kKeyFileSize) == 0;
}

} // namespace

SodiumPasswordProtector::SodiumPasswordProtector(const KeyFolders& store,
                                                 std::filesystem::path machineIdFile)
    : store_(store), machineIdFile_(std::move(machineIdFile)), ready_(sodium_init() >= 0) {}

std::optional<std::vector<std::uint8_t>>
SodiumPasswordProtector::Protect(std::string_view password) noexcept {
    try {
        error_.clear();
        if (!ready_) {
            error_ = "libsodium could not be started";
            return std::nullopt;
        }
        auto machineId = ReadMachineId(machineIdFile_);
        auto target = store_.PrepareWriteTarget();
        if (!machineId) {
            error_ = "this machine's identity " + machineIdFile_.string() + " cannot be read";
            return std::nullopt;
        }
        if (!target || !EnsureKeyFile(*target)) {
            error_ = "no key file could be made beside the settings";
            return std::nullopt;
        }
        SecretBytes key;
        if (!DeriveKey(target->folder / kKeyFileName, *machineId, key, error_)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> out(kHeaderSize + crypto_secretbox_NONCEBYTES +
                                      crypto_secretbox_MACBYTES + password.size());
        std::copy(kMagic.begin(), kMagic.end(), out.begin());
        out[kMagic.size()] = kVersion;
        std::uint8_t* nonce = out.data() + kHeaderSize;
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        if (crypto_secretbox_easy(out.data() + kHeaderSize + crypto_secretbox_NONCEBYTES,
                                  reinterpret_cast<const unsigned char*>(password.data()),
                                  password.size(), nonce, key.bytes.data()) != 0) {
            return std::nullopt;
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string>
SodiumPasswordProtector::Unprotect(std::span<const std::uint8_t> data) noexcept {
    try {
        constexpr std::size_t kOverhead =
            kHeaderSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
        if (!ready_ || data.size() < kOverhead ||
            !std::equal(kMagic.begin(), kMagic.end(), data.begin()) ||
            data[kMagic.size()] != kVersion) {
            return std::nullopt;
        }
        auto machineId = ReadMachineId(machineIdFile_);
        if (!machineId) {
            return std::nullopt;
        }
        const std::uint8_t* nonce = data.data() + kHeaderSize;
        const std::uint8_t* sealed = nonce + crypto_secretbox_NONCEBYTES;
        std::size_t sealedSize = data.size() - kHeaderSize - crypto_secretbox_NONCEBYTES;
        std::string password(sealedSize - crypto_secretbox_MACBYTES, '\0');
        for (const auto& folder : store_.ReadFolders()) {
            SecretBytes key;
            std::string unused;
            if (DeriveKey(folder / kKeyFileName, *machineId, key, unused) &&
                crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                           sealed, sealedSize, nonce, key.bytes.data()) == 0) {
                return password;
            }
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace machinestore
