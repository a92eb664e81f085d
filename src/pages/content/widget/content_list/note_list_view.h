#pragma once

#include <QAbstractItemView>

#include <vector>

// A vertical list of rows of their own heights, in one column, built for
// lists of a hundred thousand rows. Each row is measured (its delegate's
// sizeHint) when it arrives or when asked to, and its height is kept: a
// page of rows inserted measures those rows alone, and the rows after them
// move by arithmetic. Every row is measured anew only by doItemsLayout (a
// reset, a new width, a new text scale), and not all at once: the rows in
// view first, then outward from them a slice per event-loop turn, each
// slice within kSliceMs, so that tens of thousands of loaded rows never hold
// a frame. Until its turn a row keeps the height it had (or, after a reset,
// the measured rows' mean), so every row has a height to scroll by; a row
// that comes into view is measured before it is painted. QListView measures
// every row on every insert, which made each page of older notes cost more
// than the last.
class NoteListView : public QAbstractItemView {
    Q_OBJECT
public:
    // The time one turn of measuring may take, by the installed clock.
    static constexpr int kSliceMs = 8;

    explicit NoteListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Measures the rows in view, then the others on later turns.
    void doItemsLayout() override;
    void reset() override;

    // Where the row stands in the whole content (not scrolled).
    QRect rectForIndex(const QModelIndex& index) const;
    QSize contentsSize() const;
    // The height the layout gave the row (0 outside the rows).
    int rowHeight(int row) const;
    // Measures these rows again; true when a height changed (then the rows
    // after it moved, and laidOut() has run).
    bool remeasureRows(const QList<int>& rows);
    // QAbstractItemView::setIndexWidget without the layout of every row it
    // queues: a row widget takes the row's place and height, it moves no row.
    void setRowWidget(const QModelIndex& index, QWidget* widget);
    // Rows whose height is still a guess or of an earlier layout.
    int unmeasuredRows() const { return m_unmeasured; }
    // The most rows one turn measures besides the time budget (tests, whose
    // clock stands still); unlimited by default.
    void setSliceRows(int rows) { m_sliceRows = qMax(1, rows); }

protected:
    // After every layout, whole or of some rows: the place to keep the
    // rows in view where they were.
    virtual void laidOut() {}
    // Every row measured anew at the next turn (what scheduleDelayedItemsLayout
    // does, known to setRowWidget, which must not cancel it).
    void queueWholeLayout();

    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    int rowCount() const;
    int measure(int row, const QStyleOptionViewItem& option);
    // Recomputes the tops of the rows from `row` on.
    void placeFrom(int row);
    void afterRowsChanged();
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    // The row whose span holds content position y, clamped to the rows; -1 when there are none.
    int rowAtContentY(int y) const;
    bool inStep() const { return int(m_heights.size()) == rowCount(); }
    void runPendingLayout() const;
    // Measures the row; true when its height changed.
    bool measureRow(int row, const QStyleOptionViewItem& option);
    // Measures the unmeasured rows that fill the viewport from row `first`,
    // whose top stands `firstTop` px below the viewport's, down (or with
    // `fromEnd`, from the last row up); the lowest row whose height changed, or -1.
    int measureInView(int first, int firstTop, bool fromEnd, const QStyleOptionViewItem& option);
    // Measures unmeasured rows outward from `centre` until the turn's budget
    // is used (one row at least); the lowest changed row, or -1.
    int measureOutward(int centre, const QStyleOptionViewItem& option);
    void queueSlice();
    void runSlice();
    void keepPlace(bool wasAtEnd, int first, int firstOnScreen);
    bool atEnd() const;

    std::vector<int> m_heights;
    std::vector<char> m_unmeasuredRow;  // beside m_heights: 1 while the height is not this layout's
    int m_unmeasured = 0;
    int m_sliceRows = 0;  // 0: no row limit
    bool m_sliceQueued = false;
    std::vector<int> m_tops;  // one more than the rows: the last is the content's height
    int m_contentWidth = 0;
    bool m_wholeLayoutQueued = false;
};
