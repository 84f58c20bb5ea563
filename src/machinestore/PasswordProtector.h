// Turns a password into an opaque byte sequence that only this machine can turn
// back, so that a saved password is never kept in clear.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machinestore {

class PasswordProtector {
public:
    virtual ~PasswordProtector() = default;

    // The protected form of `password` (its bytes, no terminating NUL); none
    // when it cannot be protected here.
    virtual std::optional<std::vector<std::uint8_t>>
    Protect(std::string_view password) noexcept = 0;

    // The password inside a protected form; none when the bytes do not open on
    // this machine (another machine's, damaged, or not a protected form at all).
    virtual std::optional<std::string> Unprotect(std::span<const std::uint8_t> data) noexcept = 0;

    // Why the last Protect gave none, in words for a person; empty when the
    // system gave no reason.
    virtual std::string ProtectError() const { return std::string(); }
};

} // namespace machinestore
