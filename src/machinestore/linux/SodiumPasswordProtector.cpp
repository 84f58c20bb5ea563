// The protected form is "nrvp", a format version byte, the nonce, then the
// crypto_secretbox of the password (its tag first). The key is
// generichash(key = key file bytes, message = purpose + machine id), so neither
// the key file nor the machine id alone opens it. Key material is wiped after
// every use.
#include "machinestore/linux/SodiumPasswordProtector.h"

#include "platform/linux/FileUtil.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sodium.h>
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

bool ReadKeyFile(const std::filesystem::path& file, SecretBytes& out) {
    std::error_code ec;
    auto text = platform::ReadWholeFile(file, ec);
    bool ok = text && text->size() == kKeyFileSize;
    if (ok) {
        std::memcpy(out.bytes.data(), text->data(), kKeyFileSize);
    }
    if (text) {
        sodium_memzero(text->data(), text->size());
    }
    return ok;
}

// Makes the key file of `target` exist. A new key is written in full to a
// temporary file and linked into place, so two programs creating it at once
// both end up with the one that was linked first, and no reader ever sees half
// a key.
bool EnsureKeyFile(const KeyFolders::WriteTarget& target) {
    std::filesystem::path keyFile = target.folder / SodiumPasswordProtector::kKeyFileName;
    std::error_code ec;
    if (std::filesystem::exists(keyFile, ec)) {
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

bool DeriveKey(const std::filesystem::path& keyFile, const std::string& machineId,
               SecretBytes& out) {
    SecretBytes fileKey;
    if (!ReadKeyFile(keyFile, fileKey)) {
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
        if (!ready_) {
            return std::nullopt;
        }
        auto machineId = ReadMachineId(machineIdFile_);
        auto target = store_.PrepareWriteTarget();
        if (!machineId || !target || !EnsureKeyFile(*target)) {
            return std::nullopt;
        }
        SecretBytes key;
        if (!DeriveKey(target->folder / kKeyFileName, *machineId, key)) {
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
            if (DeriveKey(folder / kKeyFileName, *machineId, key) &&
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
