/*
 * Keeps log lines in one text buffer and shows views just the first published_ of them. Append
 * touches only the buffer and the end offsets; rowCount and data go by published_, which Publish
 * raises to the stored count in a single insertion. Clear drops both kinds of line inside a model
 * reset.
 */
#include "app/LogModel.h"

namespace app {

LogModel::LogModel(QObject* parent) : QAbstractListModel(parent) {}

void LogModel::Append(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
}

void LogModel::Clear() {
    beginResetModel();
    text_.clear();
    ends_.clear();
    published_ = 0;
    endResetModel();
}

void LogModel::Publish() {
    if (!HasUnpublished()) {
        return;
    }
    // The rows stored since the last call are outside rowCount() until now, so
    // no view has seen them before this insertion announces them.
    beginInsertRows(QModelIndex(), static_cast<int>(published_),
                    static_cast<int>(ends_.size() - 1));
    published_ = ends_.size();
    endInsertRows();
}

std::string_view LogModel::Line(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

std::string LogModel::JoinedText() const {
    std::string joined;
    joined.reserve(text_.size() + 2 * ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        joined.append(Line(i));
        joined.append("\r\n");
    }
    return joined;
}

QString LogModel::DisplayText(std::string_view line) {
    QString text = QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r') {
            c = u' ';
        }
    }
    return text;
}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(published_);
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(published_)) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) {
        std::string scratch;
        return DisplayText(Shown(Line(row), scratch));
    }
    return {};
}

} // namespace app
