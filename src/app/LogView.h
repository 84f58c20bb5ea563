// The list box of the output log: one row per line, all rows the height of
// the font, scrolled a row at a time down and a pixel at a time across, over
// a horizontal extent that the owner sets. Unlike QListView it never lays the
// rows out: where a row lies follows from its number, so taking in new rows
// costs the same however many there are already.
#pragma once

#include <QAbstractItemView>

namespace app {

class LogView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // The width in pixels over which the rows can be scrolled sideways.
    int HorizontalExtent() const { return extent_; }
    void SetHorizontalExtent(int pixels);
    int RowHeight() const;
    // The first row shown.
    int TopRow() const;
    // Rows that fit wholly in the view, at least one.
    int VisibleRows() const;
    // Shows or hides the scroll bars as the rows and the extent ask, at once.
    // Qt does it from a queued call, which waits for the event loop; a run
    // does not turn the loop, and those calls pile up until it ends.
    void FollowScrollBars();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // Any double-click on the list, on a row or not.
    void DoubleClicked();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int RowCount() const;
    int RowAt(int y) const;

    int extent_ = 0;
};

} // namespace app
