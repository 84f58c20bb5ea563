/*
 * Turns a tab-separated table into a DialogTemplate, the description from which DialogBuilder
 * creates the widgets. Load reads the table through Qt's search path and hands its bytes to the
 * static Parse, which runs a Parser over them line by line. Each row is split at its tabs, its
 * column count is settled, and its fields are converted into the dialog's own data, a list entry
 * or a control. A malformed row throws std::runtime_error with the table's name and a line number,
 * so a caller gets a complete template or none.
 */
#include "app/DialogTemplate.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace app {
namespace {

struct KindName {
    std::string_view name;
    ControlKind kind;
};

// Names match exactly, case included. A new ControlKind needs a name here and a case in
// DialogBuilder::Create, whose switch has no default and would leave the widget null.
constexpr KindName kKinds[] = {
    {"label", ControlKind::Label},     {"edit", ControlKind::Edit},
    {"button", ControlKind::Button},   {"groupbox", ControlKind::GroupBox},
    {"radio", ControlKind::Radio},     {"checkbox", ControlKind::CheckBox},
    {"listbox", ControlKind::ListBox}, {"combobox", ControlKind::ComboBox},
    {"icon", ControlKind::Icon},
};

// Every setting the builder knows; a misspelt one in a table is an error, not
// a silently ignored style. "visible" and "appwindow" (shown as it is
// created, with a task-bar button) are what a top-level Qt dialog is anyway;
// the Windows templates need them said.
constexpr std::string_view kKnownSettings[] = {
    "caption",   "sysmenu",     "modalframe",       "left",
    "right",     "sunken",      "noprefix",         "border",
    "tabstop",   "autohscroll", "password",         "default",
    "auto",      "group",       "vscroll",          "hscroll",
    "notify",    "dropdown",    "nointegralheight", "visible",
    "appwindow",
};

// Empty fields are kept, since a column's position gives its meaning: "a", tab, tab, "b" gives
// "a", "" and "b". There is at least one field even for an empty line, so Row may read f[0]
// unchecked. The views point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// Unlike SplitTabs, this drops empty pieces: repeated, leading or trailing spaces yield no words,
// and an empty column yields an empty list.
std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find(' ', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > pos) {
            words.emplace_back(text.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return words;
}

class Parser {
public:
    Parser(std::string_view origin) : origin_(origin) {}

    // Being noreturn, this lets Kind end in a call to it without returning a value.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(std::string(origin_) + " line " + std::to_string(line_) + ": " +
                                 what);
    }

    // The whole field must be a decimal int. "12px" stops from_chars at the "p", short of the
    // field's end, and fails; so do an empty field, a leading space or plus sign, and a value too
    // large for int. A minus sign is accepted.
    int Number(std::string_view field, const char* name) const {
        int value = 0;
        auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (error != std::errc() || end != field.data() + field.size()) {
            Fail(std::string("the ") + name + " '" + std::string(field) + "' is not a number");
        }
        return value;
    }

    std::vector<std::string> Settings(std::string_view field) const {
        auto words = SplitWords(field);
        for (const auto& w : words) {
            if (std::find(std::begin(kKnownSettings), std::end(kKnownSettings), w) ==
                std::end(kKnownSettings)) {
                Fail("unknown setting '" + w + "'");
            }
        }
        return words;
    }

    ControlKind Kind(std::string_view field) const {
        for (const auto& k : kKinds) {
            if (k.name == field) {
                return k.kind;
            }
        }
        Fail("unknown control kind '" + std::string(field) + "'");
    }

    // A row whose last column is empty may leave it off, tab and all: an
    // editor that trims trailing whitespace takes that tab away.
    void Columns(std::vector<std::string_view>& f, std::size_t count, const char* row) const {
        // Just one missing column is made up: a control row of 7 fields gets an empty settings
        // field, one of 6 fails.
        if (f.size() == count - 1) {
            f.emplace_back();
        }
        if (f.size() != count) {
            Fail(std::string(row) + " row has " + std::to_string(count) + " columns, this one " +
                 std::to_string(f.size()));
        }
    }

    void Row(DialogTemplate& t, std::string_view line) {
        auto f = SplitTabs(line);
        if (f[0] == "dialog") {
            Columns(f, 7, "a dialog");
            t.caption = f[1];
            t.width = Number(f[2], "width");
            t.height = Number(f[3], "height");
            t.fontFace = f[4];
            t.fontPoints = Number(f[5], "point size");
            t.settings = Settings(f[6]);
            sawDialog_ = true;
            return;
        }
        if (f[0] == "item") {
            Columns(f, 3, "an item");
            t.initData.push_back({Number(f[1], "control id"), std::string(f[2])});
            return;
        }
        // Any first field other than "dialog" or "item" is taken for a control's id, so a misspelt
        // row name is reported as a wrong column count or a bad number.
        Columns(f, 8, "a control");
        ControlTemplate c;
        // -1 marks a control without an id; DialogBuilder names such a control by its row instead.
        c.id = f[0] == "-" ? -1 : Number(f[0], "control id");
        c.kind = Kind(f[1]);
        c.text = f[2];
        c.x = Number(f[3], "x");
        c.y = Number(f[4], "y");
        c.width = Number(f[5], "width");
        c.height = Number(f[6], "height");
        c.settings = Settings(f[7]);
        t.controls.push_back(std::move(c));
    }

    DialogTemplate Parse(int id, std::string_view text) {
        DialogTemplate t;
        t.id = id;
        while (!text.empty()) {
            // Counted before blank lines and comments are skipped, so that messages give the line
            // number an editor shows, starting from 1.
            ++line_;
            auto end = text.find('\n');
            auto line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (line.empty() || line.front() == '#') {
                continue;
            }
            Row(t, line);
        }
        if (!sawDialog_) {
            Fail("no dialog row");
        }
        // Checked only after the last row, so an item row may stand before the control it fills.
        for (const auto& entry : t.initData) {
            auto target =
                std::find_if(t.controls.begin(), t.controls.end(),
                             [&](const ControlTemplate& c) { return c.id == entry.controlId; });
            if (target == t.controls.end()) {
                Fail("list entry '" + entry.text + "' for control " +
                     std::to_string(entry.controlId) + ", which the template lacks");
            }
        }
        return t;
    }

private:
    std::string_view origin_;
    // Neither this nor sawDialog_ is ever reset, so each table needs a fresh Parser.
    int line_ = 0;
    bool sawDialog_ = false;
};

} // namespace

// A linear search for the exact word. The parser checks the words in a table, but not the name
// asked for here: a misspelt one simply gives false.
bool ControlTemplate::Has(std::string_view setting) const {
    return std::find(settings.begin(), settings.end(), setting) != settings.end();
}

DialogTemplate DialogTemplate::Parse(int id, std::string_view text, std::string_view origin) {
    return Parser(origin).Parse(id, text);
}

DialogTemplate DialogTemplate::Load(int id) {
    // The tables are found through a search prefix, so that a test can put a
    // folder of its own before the program's resources.
    if (QDir::searchPaths(QString::fromLatin1(kSearchPrefix)).isEmpty()) {
        QDir::setSearchPaths(QString::fromLatin1(kSearchPrefix), {QStringLiteral(":/res")});
    }
    const QString path =
        QStringLiteral("%1:dialog%2.tsv").arg(QLatin1String(kSearchPrefix)).arg(id);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot open the dialog template " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    // The parser works on views into bytes, which therefore has to stay alive until Parse returns.
    return Parse(id, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 "dialog" + std::to_string(id) + ".tsv");
}

} // namespace app
