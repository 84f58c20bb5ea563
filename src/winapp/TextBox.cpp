/*
 * Builds a dialog template in memory and runs a modal box from it, so the box needs no template
 * among the program's resources. Show converts the line ends, has MakeTemplate lay out the edit
 * and the button, and hands both texts to BoxProc through the dialog's creation parameter. BoxProc
 * fills the controls when the box starts and ends it on OK or cancel. The template bytes and the
 * texts live on Show's stack, which holds because the dialog call returns only after the box has
 * closed.
 */
#include "winapp/TextBox.h"

#include <cstdint>
#include <vector>

namespace winapp {
namespace {

// The box in dialog units: about as wide as half the screen at 100 %.
constexpr short kWidth = 320;
constexpr short kHeight = 200;
constexpr short kMargin = 7;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr int kEditId = 100;

// An in-memory dialog template, built as the resource compiler lays one out.
class TemplateBytes {
public:
    void Word(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Dword(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // Each byte becomes one UTF-16 unit, which is right for ASCII only. An empty text is a single
    // zero word.
    void Text(std::string_view ascii) {
        for (const char c : ascii) {
            Word(static_cast<unsigned char>(c));
        }
        Word(0);
    }
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    // One control of a predefined class (0x0080 button, 0x0081 edit).
    void Item(DWORD style, short x, short y, short cx, short cy, int id, std::uint16_t atom,
              std::string_view text) {
        // The dialog manager expects each control's entry on a 4-byte boundary, and the text
        // before it can end on an odd word.
        AlignToDword();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (const short v : {x, y, cx, cy}) {
            Word(static_cast<std::uint16_t>(v));
        }
        Word(static_cast<std::uint16_t>(id));
        // 0xFFFF announces that a class atom follows instead of a class name.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0); // no creation data
    }
    const DLGTEMPLATE* Get() {
        AlignToDword();
        return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

TemplateBytes MakeTemplate() {
    TemplateBytes t;
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    // Must equal the number of Item calls below, since the dialog manager reads that many entries.
    t.Word(2); // controls
    for (const short v : {short(0), short(0), kWidth, kHeight}) {
        t.Word(static_cast<std::uint16_t>(v));
    }
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text(""); // the caption is set when the box opens
    t.Word(8);
    t.Text("MS Shell Dlg");
    // 200 - 21 - 14 = 165: the edit spans 7 to 172, and the button starts at 179 after one margin.
    const short editHeight = kHeight - 3 * kMargin - kButtonHeight;
    t.Item(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, kMargin, kMargin,
           kWidth - 2 * kMargin, editHeight, kEditId, 0x0081, "");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, (kWidth - kButtonWidth) / 2,
           kHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, IDOK, 0x0080, "OK");
    return t;
}

struct BoxText {
    const std::string* caption;
    std::string text;
};

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* shown = reinterpret_cast<const BoxText*>(lParam);
        SetWindowTextA(box, shown->caption->c_str());
        const HWND edit = GetDlgItem(box, kEditId);
        SendMessageA(edit, EM_SETLIMITTEXT, 0, 0); // no limit but the system's
        SetWindowTextA(edit, shown->text.c_str());
        SetFocus(GetDlgItem(box, IDOK));
        return FALSE; // the focus is set
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(box, IDOK);
        return TRUE;
    }
    return FALSE;
}

} // namespace

std::string TextBox::EditText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed at the very start counts as alone: "\na\r\nb\n" becomes "\r\na\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.push_back('\r');
        }
        out.push_back(text[i]);
    }
    return out;
}

void TextBox::Show(HWND owner, const std::string& caption, std::string_view text) {
    TemplateBytes bytes = MakeTemplate();
    const BoxText shown{&caption, EditText(text)};
    DialogBoxIndirectParamA(GetModuleHandleA(nullptr), bytes.Get(), owner, &BoxProc,
                            reinterpret_cast<LPARAM>(&shown));
}

} // namespace winapp
