#include "winapp/DialogInitData.h"

#include <cstdint>
#include <cstring>

namespace winapp {
namespace {

constexpr WORD kDialogInitType = 240;
// The messages stored in the data are the 16-bit system's numbers.
constexpr WORD kListAddString16 = 0x0401;
constexpr WORD kComboAddString16 = 0x0403;

} // namespace

void ApplyDialogInitData(HINSTANCE instance, HWND dialog, int templateId) noexcept {
    const HRSRC found =
        FindResourceA(instance, MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(kDialogInitType));
    if (found == nullptr) {
        return;
    }
    const HGLOBAL loaded = LoadResource(instance, found);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
    const DWORD size = SizeofResource(instance, found);
    if (data == nullptr) {
        return;
    }
    // Each entry: the control id and the message as 16-bit words, the byte
    // count as a 32-bit word, then the bytes; a zero control id ends them.
    DWORD at = 0;
    while (at + 8 <= size) {
        WORD control = 0;
        WORD message = 0;
        DWORD length = 0;
        std::memcpy(&control, data + at, 2);
        std::memcpy(&message, data + at + 2, 2);
        std::memcpy(&length, data + at + 4, 4);
        if (control == 0 || length > size - at - 8) {
            return;
        }
        const auto* text = reinterpret_cast<const char*>(data + at + 8);
        if (length > 0 && text[length - 1] == '\0') {
            const UINT add = message == kComboAddString16  ? CB_ADDSTRING
                             : message == kListAddString16 ? LB_ADDSTRING
                                                           : message;
            SendDlgItemMessageA(dialog, control, add, 0, reinterpret_cast<LPARAM>(text));
        }
        at += 8 + length;
    }
}

} // namespace winapp
