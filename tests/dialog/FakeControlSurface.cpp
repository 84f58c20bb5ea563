/*
 * Plays the dialog's window in memory: control state goes into maps and sets keyed by control id,
 * and whole-dialog actions are recorded for the test to read afterwards. Each method given a
 * control id passes it to Require before touching that state, CheckRadio by way of SetChecked.
 * Answers to file dialogs and the clipboard come from members the test fills beforehand, while
 * ServeDuringRun calls back into the test.
 */
#include "FakeControlSurface.h"

#include "dialog/MainDialogIds.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nrv::test {
namespace {

using Ids = dialog::MainDialogIds;

const std::set<int> kControls(Ids::kControlIds.begin(), Ids::kControlIds.end());

// The length test must come first: std::equal reads as many characters from the text as the prefix
// has, so a shorter text would be read past its end.
bool BeginsIgnoringCase(const std::string& text, std::string_view prefix) {
    return prefix.size() <= text.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The cast is needed because tolower is undefined for negative char values other
               // than EOF.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

FakeControlSurface::FakeControlSurface() : comboEntries{"Norvanta9", "Norvanta8", "Norvanta7"} {}

// Throwing on an unknown id makes a wrong constant fail the test instead of quietly creating a map
// entry.
void FakeControlSurface::Require(int id) const {
    if (!kControls.count(id)) {
        throw std::logic_error("template 102 has no control " + std::to_string(id));
    }
}

std::string FakeControlSurface::GetText(int id) const {
    Require(id);
    const auto it = text.find(id);
    return it == text.end() ? std::string() : it->second;
}

void FakeControlSurface::SetText(int id, std::string_view value) {
    Require(id);
    text[id] = std::string(value);
}

bool FakeControlSurface::IsChecked(int id) const {
    Require(id);
    return checked.count(id) != 0;
}

void FakeControlSurface::SetChecked(int id, bool on) {
    Require(id);
    if (on) {
        checked.insert(id);
    } else {
        checked.erase(id);
    }
}

void FakeControlSurface::CheckRadio(int firstId, int lastId, int checkId) {
    // Both ends are included, so the ids between them must all be controls. A checkId outside the
    // range, such as 0, leaves the whole group unchecked.
    for (int id = firstId; id <= lastId; ++id) {
        SetChecked(id, id == checkId);
    }
}

void FakeControlSurface::Enable(int id, bool enabled) {
    Require(id);
    enableCalls_.insert(id);
    if (enabled) {
        disabled_.erase(id);
    } else {
        disabled_.insert(id);
    }
}

// Entries are tried in list order and the first match wins: "NORV" picks "Norvanta9". The entry's
// own spelling replaces the text; without a match the text stays.
bool FakeControlSurface::SelectComboPrefix(int id, std::string_view prefix) {
    Require(id);
    for (const std::string& entry : comboEntries) {
        if (BeginsIgnoringCase(entry, prefix)) {
            text[id] = entry;
            return true;
        }
    }
    return false;
}

void FakeControlSurface::ClearList(int id) {
    Require(id);
    lists[id].clear();
    // One selection serves all lists, and its index would point at a line that is gone.
    selectedLine.reset();
}

void FakeControlSurface::AppendListLine(int id, std::string_view line) {
    Require(id);
    lists[id].emplace_back(line);
}

std::size_t FakeControlSurface::ListLineCount(int id) const {
    Require(id);
    const auto it = lists.find(id);
    return it == lists.end() ? 0 : it->second.size();
}

std::string FakeControlSurface::ListLine(int id, std::size_t index) const {
    Require(id);
    return lists.at(id).at(index);
}

std::optional<std::size_t> FakeControlSurface::SelectedListLine(int id) const {
    Require(id);
    return selectedLine;
}

void FakeControlSurface::ShowMessage(std::string_view message) {
    messages.emplace_back(message);
}

bool FakeControlSurface::SetClipboardText(const std::string& value) {
    if (clipboardTakes) {
        clipboard = value;
    }
    return clipboardTakes;
}

std::optional<std::string>
FakeControlSurface::RequestFileOpen(const dialog::FileOpenRequest& request) {
    fileOpenRequests.push_back(request);
    if (fileOpenAnswers.empty()) {
        return std::nullopt;
    }
    // Copied before pop_front, which destroys the element that front refers to.
    auto answer = fileOpenAnswers.front();
    fileOpenAnswers.pop_front();
    return answer;
}

int FakeControlSurface::RunModal(int templateId) {
    modalTemplates.push_back(templateId);
    return Ids::kIdOk;
}

void FakeControlSurface::AddSystemMenuSeparator() {
    systemMenu.emplace_back("-");
}

void FakeControlSurface::AddSystemMenuItem(unsigned command, std::string_view item) {
    systemMenu.push_back(std::to_string(command) + " " + std::string(item));
}

void FakeControlSurface::Repaint() {
    ++repaints;
}

void FakeControlSurface::ServeDuringRun() {
    ++servings;
    if (onServe) {
        onServe();
    }
}

void FakeControlSurface::EndDialog(int result) {
    endResult = result;
}

} // namespace nrv::test
