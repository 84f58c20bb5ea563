// The file-open dialog of the two "..." buttons: Qt's own file dialog, so it
// behaves the same on every desktop. The chosen file need not exist, but the
// folder it names must.
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <string_view>

namespace app {

class FileOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    FileOpenDialog(QWidget* parent, const QString& initialName, std::string_view filterText);

    // The name filters that a filter text describes: pairs separated by "|"
    // and ended by a final "|", the text shown first and its patterns second
    // (separated by ";"). A shown text that does not already end in its
    // patterns gets them added in parentheses, the form Qt reads them from.
    static QStringList NameFilters(std::string_view filterText);

    // The patterns a name filter lists, as the file list applies them here:
    // "*.*" stands for every file in the filter texts, but would match only
    // names with a dot on this platform, so it becomes "*".
    static QStringList ListPatterns(const QString& nameFilter);

    void accept() override;

private:
    void ApplyPatterns(const QString& nameFilter);
};

} // namespace app
