/*
 * Seals a password with the Windows data protection calls and opens such sealed bytes again. Both
 * directions pass the system a local copy of the input, take the result in an OutputBlob and copy
 * it out before that blob is released. A refused call or an exception gives nullopt.
 */
#include "machinestore/windows/DpapiPasswordProtector.h"

#include <windows.h>

namespace machinestore {
namespace {

// The output blob of CryptProtectData and CryptUnprotectData, wiped (it may
// hold the password) and released with LocalFree.
class OutputBlob {
public:
    OutputBlob() = default;
    // Two copies would free the same pbData twice.
    OutputBlob(const OutputBlob&) = delete;
    OutputBlob& operator=(const OutputBlob&) = delete;
    ~OutputBlob() {
        if (blob.pbData != nullptr) {
            ::SecureZeroMemory(blob.pbData, blob.cbData);
            ::LocalFree(blob.pbData);
        }
    }
    DATA_BLOB blob{0, nullptr};
};

} // namespace

std::optional<std::vector<std::uint8_t>>
DpapiPasswordProtector::Protect(std::string_view password) noexcept {
    try {
        // The call reads the bytes only; a zero-length input still needs a
        // valid pointer.
        std::vector<BYTE> clear(password.begin(), password.end());
        clear.push_back(0);
        // The size leaves out the byte pushed above: a 3-byte password gives a 4-byte buffer with
        // cbData 3, an empty one cbData 0.
        DATA_BLOB in{static_cast<DWORD>(password.size()), clear.data()};
        OutputBlob out;
        // Kept in a flag so that the plain copy is wiped on failure too.
        const bool sealed =
            ::CryptProtectData(&in, L"", nullptr, nullptr, nullptr,
                               CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out.blob);
        ::SecureZeroMemory(clear.data(), clear.size());
        if (!sealed) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(out.blob.pbData, out.blob.pbData + out.blob.cbData);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string>
DpapiPasswordProtector::Unprotect(std::span<const std::uint8_t> data) noexcept {
    try {
        if (data.empty()) {
            return std::nullopt;
        }
        // DATA_BLOB takes a non-const pointer, which the read-only span cannot give.
        std::vector<BYTE> copy(data.begin(), data.end());
        DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
        OutputBlob out;
        if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                  CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace machinestore
