// A dialog template held as data: the dialog's caption, size and font, and its
// controls in template order, read from a tab-separated table in the program's
// resources (res/dialog<id>.tsv).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class ControlKind { Label, Edit, Button, GroupBox, Radio, CheckBox, ListBox, ComboBox, Icon };

struct ControlTemplate {
    // -1 for a control that no code addresses (labels, frames, the icon).
    int id = -1;
    ControlKind kind = ControlKind::Label;
    // For an icon: the number of the icon resource.
    std::string text;
    // Dialog units.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> settings;

    bool Has(std::string_view setting) const;
};

// A list entry that the dialog's initialisation data adds to a control.
struct InitEntry {
    int controlId = 0;
    std::string text;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 0;
    int height = 0;
    std::string fontFace;
    int fontPoints = 8;
    std::vector<std::string> settings;
    std::vector<ControlTemplate> controls;
    std::vector<InitEntry> initData;

    // The Qt search prefix under which Load finds the tables; unless a caller
    // sets its folders first, it holds only the program's resources.
    static constexpr const char* kSearchPrefix = "templates";

    // The template of dialog `id`: the table dialog<id>.tsv found under
    // kSearchPrefix. Throws std::runtime_error naming the table and line
    // when it cannot be read.
    static DialogTemplate Load(int id);
    // `origin` names the table in error messages.
    static DialogTemplate Parse(int id, std::string_view text, std::string_view origin);
};

} // namespace app
