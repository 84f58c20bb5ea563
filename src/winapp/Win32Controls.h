// The controls of a Win32 dialog as the dialog logic sees them: each call
// goes to the child window of that id through the dialog manager's and the
// common controls' own messages. The log list's horizontal extent follows
// the widest line since the last clearing, measured in the list's font.
// A list keeps its lines whole here, and its control shows what a row of the
// Qt log shows (dialog::ShownLine): a row of a gigabyte helps no one, and
// the common controls' list cannot even hand back a line of some 32 K
// characters under Wine.
#pragma once

#include "dialog/ControlSurface.h"

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

namespace winapp {

class Win32Controls final : public dialog::ControlSurface {
public:
    // Runs the dialog of a template id modally, owned by the given window.
    using ModalRunner = std::function<int(int templateId, HWND owner)>;

    // `caption` is the title of every message box: the program's name.
    Win32Controls(std::string caption, ModalRunner runModal);

    // The dialog window, once it exists.
    void Attach(HWND dialog) noexcept { dialog_ = dialog; }

    std::string GetText(int id) const override;
    void SetText(int id, std::string_view text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void CheckRadio(int firstId, int lastId, int checkId) override;
    void Enable(int id, bool enabled) override;
    bool SelectComboPrefix(int id, std::string_view prefix) override;
    void ClearList(int id) override;
    void AppendListLine(int id, std::string_view text) override;
    std::size_t ListLineCount(int id) const override;
    std::string ListLine(int id, std::size_t index) const override;
    std::optional<std::size_t> SelectedListLine(int id) const override;
    void ShowMessage(std::string_view text) override;
    bool SetClipboardText(const std::string& text) override;
    std::optional<std::string> RequestFileOpen(const dialog::FileOpenRequest& request) override;
    int RunModal(int templateId) override;
    void AddSystemMenuSeparator() override;
    void AddSystemMenuItem(unsigned command, std::string_view text) override;
    void Repaint() override;
    void ServeDuringRun() override;
    void EndDialog(int result) override;

    // The width the list's line takes, in pixels, as one run of text in the
    // list's font.
    static int TextWidth(HWND list, const std::string& text);

private:
    HWND Item(int id) const noexcept { return GetDlgItem(dialog_, id); }
    // Whether an input message taken off the queue during a run goes on to
    // its window: a click on the "Close" button does. The close box and
    // Alt+F4 are turned into the close request here; the rest is dropped.
    bool LetThroughDuringRun(const MSG& message) const;

    HWND dialog_ = nullptr;
    // The lines of each list, whole, in append order.
    std::map<int, std::vector<std::string>> lines_;
    std::string caption_;
    ModalRunner runModal_;
};

} // namespace winapp
