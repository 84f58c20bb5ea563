// The lines of the output log, in append order, as a list model. The text of
// every line sits back to back in one buffer, so a line costs its bytes and
// one offset and appending never allocates per line. Appended lines reach the
// views only when Publish hands them over, as one insertion, so a view lays
// out once per batch and not once per line.
#pragma once

#include "dialog/ShownLine.h"

#include <QAbstractListModel>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogModel(QObject* parent = nullptr);

    void Append(std::string_view line);
    // Removes every line, published or not.
    void Clear();
    // Hands the lines appended since the last call to the views.
    void Publish();
    bool HasUnpublished() const { return published_ < ends_.size(); }

    // Every line, published or not.
    std::size_t LineCount() const { return ends_.size(); }
    std::string_view Line(std::size_t index) const;
    // Every line followed by CR LF, the last one too.
    std::string JoinedText() const;

    // How a line reads on one row of the list: a line feed or carriage return
    // inside it shows as a blank, so the line stays on its row.
    static QString DisplayText(std::string_view line);

    // A row shows at most this much of a line, as the double-click box does
    // (dialog::ShownLine).
    static constexpr std::size_t kShownBytes = dialog::kShownBytes;
    static std::string_view Shown(std::string_view line, std::string& scratch) {
        return dialog::ShownLine(line, scratch);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::string text_;
    std::vector<std::size_t> ends_;
    std::size_t published_ = 0;
};

} // namespace app
