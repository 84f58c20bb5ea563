// Password protection with libsodium: authenticated encryption under a key
// that mixes a random key file, kept next to the store with the store file's
// permissions, with this machine's identity. Whoever can read the store can
// open the passwords in it on this machine; a copy taken to another machine
// does not open.
#pragma once

#include "machinestore/PasswordProtector.h"
#include "machinestore/linux/KeyFolders.h"

#include <filesystem>

namespace machinestore {

class SodiumPasswordProtector final : public PasswordProtector {
public:
    static constexpr std::string_view kKeyFileName = "password.key";
    static constexpr std::string_view kDefaultMachineIdFile = "/etc/machine-id";

    // Keeps its key beside the files of `store`, which must outlive it.
    // `machineIdFile` holds the identity of this machine.
    explicit SodiumPasswordProtector(const KeyFolders& store,
                                     std::filesystem::path machineIdFile = kDefaultMachineIdFile);

    // The key file is created on first use, in the folder the store writes to.
    // A key file that is not a regular file of 32 bytes (a symbolic link, a
    // folder) is never followed, read or replaced: nothing is protected then,
    // and ProtectError says why.
    std::optional<std::vector<std::uint8_t>> Protect(std::string_view password) noexcept override;
    // Tries the key of every folder the store reads, never creating one.
    std::optional<std::string> Unprotect(std::span<const std::uint8_t> data) noexcept override;
    std::string ProtectError() const override { return error_; }

private:
    std::string error_;
    const KeyFolders& store_;
    std::filesystem::path machineIdFile_;
    bool ready_ = false;
};

} // namespace machinestore
