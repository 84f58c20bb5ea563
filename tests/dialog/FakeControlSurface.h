// The controls of template 102 as plain values, for the dialog's logic: edits
// and labels hold text, check boxes and radio buttons a check, the combo box
// its list and edit field, the log list its lines and selection. Everything
// the dialog does as a whole is recorded, and what a modal box or the
// clipboard answers is set in advance.
#pragma once

#include "dialog/ControlSurface.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nrv::test {

class FakeControlSurface : public dialog::ControlSurface {
public:
    // The controls of template 102, all enabled, texts empty, nothing
    // checked, the combo box's list "Norvanta9", "Norvanta8", "Norvanta7".
    FakeControlSurface();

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

    // The ids whose enabled state changed at least once.
    std::set<int> EnableCalls() const { return enableCalls_; }
    bool IsEnabled(int id) const { return !disabled_.count(id); }

    std::map<int, std::string> text;
    std::set<int> checked;
    std::vector<std::string> comboEntries;
    std::map<int, std::vector<std::string>> lists;
    std::optional<std::size_t> selectedLine;

    std::vector<std::string> messages;
    bool clipboardTakes = true;
    std::optional<std::string> clipboard;
    // The answers of the next file-open dialogs, oldest first; none: cancelled.
    std::deque<std::optional<std::string>> fileOpenAnswers;
    std::vector<dialog::FileOpenRequest> fileOpenRequests;
    std::vector<int> modalTemplates;
    // "-" for a separator, else "<command> <text>".
    std::vector<std::string> systemMenu;
    int repaints = 0;
    // What the window system hands the dialog at each serving during a run:
    // the test plays the user there.
    std::function<void()> onServe;
    int servings = 0;
    std::optional<int> endResult;

private:
    void Require(int id) const;

    std::set<int> disabled_;
    std::set<int> enableCalls_;
};

} // namespace nrv::test
