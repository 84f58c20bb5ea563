/*
 * Draws a one-column list whose geometry is computed from the row height and the two scroll bars.
 * The vertical bar's value is the number of the top row, while the horizontal bar's value is a
 * pixel offset. updateGeometries derives their ranges from the row count, the viewport size and
 * extent_, so it has to run after a change to one of these. visualRect turns a row into a viewport
 * rectangle and RowAt turns a y position back into a row; hit testing, selection and painting rest
 * on this shared arithmetic.
 */
#include "app/LogView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace app {
namespace {

// The text of a row starts this far from the row's left edge.
constexpr int kTextIndent = 1;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void LogView::SetHorizontalExtent(int pixels) {
    if (pixels == extent_) {
        return;
    }
    extent_ = pixels;
    updateGeometries();
    viewport()->update();
}

int LogView::RowHeight() const {
    return std::max(1, fontMetrics().height());
}

int LogView::RowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int LogView::TopRow() const {
    return verticalScrollBar()->value();
}

int LogView::VisibleRows() const {
    // A row cut off at the bottom does not count: 100 pixels with rows of 15 give 6. The minimum
    // of one keeps the page step and page moves from becoming zero in a very low viewport.
    return std::max(1, viewport()->height() / RowHeight());
}

int LogView::RowAt(int y) const {
    // Integer division rounds toward zero, so -5 / 15 would name the top row; a y above the
    // viewport gives the row before it instead. The result can be -1 or lie past the last row, so
    // callers check or clamp it.
    return TopRow() + (y < 0 ? -1 : y / RowHeight());
}

void LogView::FollowScrollBars() {
    auto settled = [this] {
        const QScrollBar* v = verticalScrollBar();
        const QScrollBar* h = horizontalScrollBar();
        return v->isVisibleTo(this) == (v->maximum() > v->minimum()) &&
               h->isVisibleTo(this) == (h->maximum() > h->minimum());
    };
    // The queued calls are the scroll area's own (and a deferred flush of the
    // log, which does nothing once the log is flushed); none is input. One
    // bar appearing narrows the rows' room, which can call for the other:
    // the second pass takes what the first one queued.
    for (int pass = 0; pass < 2 && !settled(); ++pass) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void LogView::updateGeometries() {
    QScrollBar* v = verticalScrollBar();
    const int visible = VisibleRows();
    v->setSingleStep(1);
    v->setPageStep(visible);
    // The largest value is the top row at which the last row still fits wholly: 100 rows with 6
    // visible give 0 to 94. When everything fits, the range is 0 to 0, which FollowScrollBars
    // takes as no bar needed.
    v->setRange(0, std::max(0, RowCount() - visible));

    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    h->setPageStep(std::max(1, width));
    h->setRange(0, std::max(0, extent_ - width));
    QAbstractItemView::updateGeometries();
}

void LogView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // The ranges must take in the new rows before the bar moves, or maximum() would still be the
    // old end and the newest line would stay out of view.
    updateGeometries();
    // The newest line is brought into view: the list scrolls as far toward
    // putting it at the top as it can.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

int LogView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int LogView::verticalOffset() const {
    return TopRow() * RowHeight();
}

QRect LogView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= RowCount()) {
        return {};
    }
    // Rows above the top one get a negative y: with row 10 on top and rows of 15 pixels, row 12
    // lies at 30 and row 8 at -30. The width is at least the viewport's, so a highlight reaches
    // the right edge even when the extent is small.
    return QRect(-horizontalOffset(), (index.row() - TopRow()) * RowHeight(),
                 std::max(extent_, viewport()->width()), RowHeight());
}

QModelIndex LogView::indexAt(const QPoint& point) const {
    const int row = RowAt(point.y());
    if (!model() || row < 0 || row >= RowCount()) {
        return {};
    }
    return model()->index(row, 0, rootIndex());
}

void LogView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    const int top = TopRow();
    const int visible = VisibleRows();
    QScrollBar* v = verticalScrollBar();
    switch (hint) {
    case PositionAtTop:
        v->setValue(row);
        break;
    case PositionAtBottom:
        // Makes `row` the last one wholly visible: row 20 with 6 visible rows puts row 15 on top.
        // A value outside the bar's range, such as a negative one near the start, is bounded by
        // the scroll bar itself.
        v->setValue(row - visible + 1);
        break;
    case PositionAtCenter:
        v->setValue(row - visible / 2);
        break;
    case EnsureVisible:
        if (row < top) {
            v->setValue(row);
        } else if (row >= top + visible) {
            v->setValue(row - visible + 1);
        }
        break;
    }
}

QModelIndex LogView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = RowCount();
    if (count == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    // With no current row, counting starts at -1, so a move down lands on row 0, and a move up
    // does too through its lower bound. Moves down may overshoot here, as the clamp at the end
    // holds them to the last row.
    int row = current.isValid() ? current.row() : -1;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = row + 1;
        break;
    case MovePageUp:
        row = std::max(0, row - VisibleRows());
        break;
    case MovePageDown:
        row = row + VisibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void LogView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int count = RowCount();
    const int first = std::max(0, RowAt(rect.top()));
    const int last = std::min(count - 1, RowAt(rect.bottom()));
    if (first > last) {
        // A rectangle that covers no row still passes its flags on, so a selection command that
        // includes Clear empties the selection.
        selectionModel()->select(QItemSelection(), flags);
        return;
    }
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
        flags);
}

QRegion LogView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int top = TopRow();
    // One more than the last whole row, so that a row partly visible at the bottom is included:
    // with top 10 and 6 whole rows, ranges are cut to rows 10 to 16.
    const int bottom = top + VisibleRows();
    for (const QItemSelectionRange& range : selection) {
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last) {
            region += QRect(0, (first - top) * RowHeight(), viewport()->width(),
                            (last - first + 1) * RowHeight());
        }
    }
    return region;
}

void LogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int count = RowCount();
    const int height = RowHeight();
    const int top = TopRow();
    // Only rows touching the exposed area are drawn: with rows of 15 pixels, an area from y 30 to
    // 59 covers top + 2 to top + 3. Without rows or a model, `last` is -1 and the loop, which uses
    // the model, is never entered.
    const int first = top + std::max(0, event->rect().top() / height);
    const int last = std::min(count - 1, top + event->rect().bottom() / height);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rect = visualRect(index);
        const bool selected = selectionModel()->isSelected(index);
        if (selected) {
            painter.fillRect(rect, palette().brush(group, QPalette::Highlight));
        }
        painter.setPen(
            palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.adjusted(kTextIndent, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         model()->data(index, Qt::DisplayRole).toString());
        if (hasFocus() && index == current) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect;
            focus.backgroundColor =
                palette().color(group, selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    QAbstractItemView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

} // namespace app
