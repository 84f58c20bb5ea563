#include "app/FileOpenDialog.h"

#include "app/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>

namespace app {

FileOpenDialog::FileOpenDialog(QWidget* parent, const QString& initialName,
                               std::string_view filterText)
    : QFileDialog(parent) {
    setObjectName(QStringLiteral("fileOpenDialog"));
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters(filterText);
    setNameFilters(filters);
    // The dialog applies a filter it was given or the user picked first; the
    // patterns are then put right.
    connect(this, &QFileDialog::filterSelected, this, &FileOpenDialog::ApplyPatterns);
    if (!filters.isEmpty()) {
        selectNameFilter(filters.front());
        ApplyPatterns(filters.front());
    }
    if (!initialName.isEmpty()) {
        selectFile(initialName);
    }
}

QStringList FileOpenDialog::NameFilters(std::string_view filterText) {
    const QStringList parts =
        QString::fromLocal8Bit(filterText.data(), static_cast<qsizetype>(filterText.size()))
            .split(u'|');
    QStringList filters;
    // The final "|" leaves an empty last part; an unpaired text is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& shown = parts[i];
        if (shown.isEmpty()) {
            break;
        }
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters.append(shown.endsWith(suffix) ? shown : shown + u' ' + suffix);
    }
    return filters;
}

QStringList FileOpenDialog::ListPatterns(const QString& nameFilter) {
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = inParentheses.match(nameFilter);
    QStringList patterns =
        (match.hasMatch() ? match.captured(1) : nameFilter).split(u' ', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        if (pattern == QStringLiteral("*.*")) {
            pattern = QStringLiteral("*");
        }
    }
    return patterns;
}

void FileOpenDialog::ApplyPatterns(const QString& nameFilter) {
    // Qt's own dialog lists files through this model; the filter text shown
    // is left as it is.
    if (auto* files = findChild<QFileSystemModel*>()) {
        files->setNameFilters(ListPatterns(nameFilter));
    }
}

void FileOpenDialog::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QFileInfo chosen(files.front());
        // A folder is opened by the base dialog; a file must lie in a folder
        // that exists, though the file itself may be new.
        if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
            MessageBox::Show(this, tr("The folder %1 does not exist. Check the path and try again.")
                                       .arg(QDir::toNativeSeparators(chosen.absolutePath())));
            return;
        }
    }
    QFileDialog::accept();
}

} // namespace app
