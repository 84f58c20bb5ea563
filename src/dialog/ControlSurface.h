// The controls of a dialog as its logic sees them: addressed by their numeric
// ids, holding narrow text, checks, selections and list lines, plus what the
// dialog does as a whole (a message box, the clipboard, the file-open dialog,
// a modal box, painting at once, ending). Each window system's face of the
// dialog implements it over its own controls; the logic knows nothing else
// of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dialog {

// What the standard file-open dialog is asked for.
struct FileOpenRequest {
    // The name the dialog opens on, passed as it stands.
    std::string initialName;
    // Pairs of shown text and pattern, each part ended by "|":
    // "Sql Files (*.sql)|*.sql|All Files (*.*)|*.*|". The first pair is
    // selected when the dialog opens.
    std::string filterText;
    // The dialog's default-extension argument, as the program has always
    // passed it ("*.sql, *.txt, *.csv, *.*"); not a bare extension.
    std::string defaultExtension;
    // The read-only check box is hidden, and the folder of the entered path
    // must exist; the file itself need not.
    bool hideReadOnly = true;
    bool pathMustExist = true;
};

class ControlSurface {
public:
    virtual ~ControlSurface() = default;

    // The text of an edit control, a label, or a combo box's edit field.
    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, std::string_view text) = 0;

    // A check box.
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;

    // The radio buttons `firstId` to `lastId`: the id of the first checked
    // one, 0 when none is checked. The same on every surface, over IsChecked.
    int CheckedRadio(int firstId, int lastId) const {
        for (int id = firstId; id <= lastId; ++id) {
            if (IsChecked(id)) {
                return id;
            }
        }
        return 0;
    }
    // Checks `checkId` and clears the others; an id outside the group clears
    // them all.
    virtual void CheckRadio(int firstId, int lastId, int checkId) = 0;

    virtual void Enable(int id, bool enabled) = 0;

    // A combo box: selects the first entry of its list that begins with
    // `prefix`, ignoring case, and shows it in the edit field. False, with
    // nothing changed, when no entry does.
    virtual bool SelectComboPrefix(int id, std::string_view prefix) = 0;

    // A list of lines: they stay in append order, each one entry even when
    // it holds a line feed, and the last one appended is brought into view.
    virtual void ClearList(int id) = 0;
    virtual void AppendListLine(int id, std::string_view text) = 0;
    virtual std::size_t ListLineCount(int id) const = 0;
    virtual std::string ListLine(int id, std::size_t index) const = 0;
    // The selected line, none when nothing is selected.
    virtual std::optional<std::size_t> SelectedListLine(int id) const = 0;

    // A message box with `text` and an OK button, modal to the dialog, with
    // the platform's default caption and icon; returns when it is dismissed.
    virtual void ShowMessage(std::string_view text) = 0;
    // Makes `text` the clipboard's plain narrow text; false when the
    // clipboard could not take it.
    virtual bool SetClipboardText(const std::string& text) = 0;
    // Runs the file-open dialog modally: the full path of the chosen file,
    // none when the user cancelled.
    virtual std::optional<std::string> RequestFileOpen(const FileOpenRequest& request) = 0;
    // Runs the dialog of template `templateId` modally, owned by this one,
    // and returns its result.
    virtual int RunModal(int templateId) = 0;

    // Appends a separator, or an item sending `command`, to the system menu.
    virtual void AddSystemMenuSeparator() = 0;
    virtual void AddSystemMenuItem(unsigned command, std::string_view text) = 0;

    // Paints every part of the dialog that needs it, before returning and
    // without handling any input: what changed, and what another window
    // uncovered.
    virtual void Repaint() = 0;
    // While a run goes on: handles what the window system has for the
    // dialog, and drops, never keeps for later, the keyboard and mouse input
    // among it. Only painting and the ways of closing get through: a click
    // on a control that MainDialog::TakesClickDuringRun names, the close box
    // and Alt+F4, which reach the dialog's close handler as they always do.
    virtual void ServeDuringRun() = 0;
    // Ends the modal dialog with `result`.
    virtual void EndDialog(int result) = 0;
};

} // namespace dialog
