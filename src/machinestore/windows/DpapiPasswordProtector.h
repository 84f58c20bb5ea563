// Password protection with the system's data protection (CryptProtectData),
// bound to this machine rather than to one user, since the saved settings
// are shared by every user of the machine. It never shows any UI.
#pragma once

#include "machinestore/PasswordProtector.h"

namespace machinestore {

class DpapiPasswordProtector final : public PasswordProtector {
public:
    std::optional<std::vector<std::uint8_t>> Protect(std::string_view password) noexcept override;
    std::optional<std::string> Unprotect(std::span<const std::uint8_t> data) noexcept override;
};

} // namespace machinestore
