#include "pages/content/widget/content_list/note_list_view.h"

#include "utils/async.h"
#include "utils/clock.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

NoteListView::NoteListView(QWidget* parent) : QAbstractItemView(parent) { m_tops.push_back(0); }

void NoteListView::setModel(QAbstractItemModel* model) {
    if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    if (!model) return;
    connect(model, &QAbstractItemModel::rowsRemoved, this, &NoteListView::onRowsRemoved);
    // A move or a new order has no narrow form here: every row is measured again.
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { queueWholeLayout(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { queueWholeLayout(); });
}

void NoteListView::queueWholeLayout() {
    m_wholeLayoutQueued = true;
    scheduleDelayedItemsLayout();
}

void NoteListView::setRowWidget(const QModelIndex& index, QWidget* widget) {
    const bool queued = m_wholeLayoutQueued;
    setIndexWidget(index, widget);
    // Ends the layout setIndexWidget queued (none was before), and places the widget.
    if (widget && !queued) QAbstractItemView::doItemsLayout();
}

int NoteListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

void NoteListView::reset() {
    m_heights.clear();
    m_unmeasuredRow.clear();
    m_unmeasured = 0;
    m_tops.assign(1, 0);
    QAbstractItemView::reset();
    queueWholeLayout();
}

int NoteListView::measure(int row, const QStyleOptionViewItem& option) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? qMax(0, delegate->sizeHint(option, index).height()) : 0;
}

void NoteListView::placeFrom(int row) {
    m_tops.resize(m_heights.size() + 1);
    const int count = int(m_heights.size());
    if (row <= 0) {
        m_tops[0] = 0;
        row = 0;
    }
    for (int r = row; r < count; ++r) m_tops[r + 1] = m_tops[r] + m_heights[r];
}

bool NoteListView::measureRow(int row, const QStyleOptionViewItem& option) {
    if (m_unmeasuredRow[row]) {
        m_unmeasuredRow[row] = 0;
        --m_unmeasured;
    }
    const int height = measure(row, option);
    if (height == m_heights[row]) return false;
    m_heights[row] = height;
    return true;
}

bool NoteListView::atEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() > 0 && bar->value() >= bar->maximum();
}

int NoteListView::measureInView(int first, int firstTop, bool fromEnd, const QStyleOptionViewItem& option) {
    const int count = int(m_heights.size());
    const int height = viewport()->height();
    int lowest = -1;
    const auto take = [&](int row) {
        if (m_unmeasuredRow[row] && measureRow(row, option)) lowest = lowest < 0 ? row : qMin(lowest, row);
        return m_heights[row];
    };
    if (fromEnd) {
        for (int row = count - 1, covered = 0; row >= 0 && covered < height; --row) covered += take(row);
        return lowest;
    }
    if (first < 0) return -1;
    for (int row = first, covered = firstTop; row < count && covered < height; ++row) covered += take(row);
    return lowest;
}

int NoteListView::measureOutward(int centre, const QStyleOptionViewItem& option) {
    const int count = int(m_heights.size());
    const qint64 deadline = Clock::instance().monotonicMs() + kSliceMs;
    int lowest = -1;
    int down = qBound(0, centre, count);
    int up = down - 1;
    for (int done = 0; m_unmeasured > 0; ++done) {
        if (done > 0 && (Clock::instance().monotonicMs() >= deadline || (m_sliceRows > 0 && done >= m_sliceRows))) break;
        while (down < count && !m_unmeasuredRow[down]) ++down;
        while (up >= 0 && !m_unmeasuredRow[up]) --up;
        // Below and above in turn, nearest first.
        const bool takeDown = down < count && (up < 0 || done % 2 == 0);
        const int row = takeDown ? down++ : up--;
        if (row < 0 || row >= count) break;
        if (measureRow(row, option)) lowest = lowest < 0 ? row : qMin(lowest, row);
    }
    return lowest;
}

void NoteListView::doItemsLayout() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int count = model() ? rowCount() : 0;
    // A new width or text scale keeps the rows: their old heights stand in
    // until they are measured, and the rows in view stay where they were.
    const bool sameRows = count > 0 && count == int(m_heights.size());
    const bool wasAtEnd = sameRows && atEnd();
    const int offset = sameRows ? verticalOffset() : 0;
    const int first = sameRows ? rowAtContentY(offset) : -1;
    const int firstOnScreen = first >= 0 ? m_tops[first] - offset : 0;
    if (!sameRows) m_heights.assign(count, 0);
    m_unmeasuredRow.assign(count, 1);
    m_unmeasured = count;
    m_contentWidth = viewport()->width();
    m_wholeLayoutQueued = false;
    if (count > 0) {
        measureInView(qMax(0, first), firstOnScreen, wasAtEnd, option);
        measureOutward(wasAtEnd ? count - 1 : qMax(0, first), option);
    }
    if (!sameRows && m_unmeasured > 0) {
        // A guess for the rows not measured yet: the mean of those that were.
        qint64 sum = 0;
        for (int row = 0; row < count; ++row)
            if (!m_unmeasuredRow[row]) sum += m_heights[row];
        const int mean = int(sum / qMax(1, count - m_unmeasured));
        for (int row = 0; row < count; ++row)
            if (m_unmeasuredRow[row]) m_heights[row] = mean;
    }
    placeFrom(0);
    QAbstractItemView::doItemsLayout();  // ends the pending layout, places the scroll bars
    keepPlace(wasAtEnd, first, firstOnScreen);
    if (m_unmeasured > 0) queueSlice();
}

// The row that was first in view stays where it was on screen (or the view
// stays at the end), after the rows' heights moved.
void NoteListView::keepPlace(bool wasAtEnd, int first, int firstOnScreen) {
    if (wasAtEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    else if (first >= 0)
        verticalScrollBar()->setValue(m_tops[first] - firstOnScreen);
    viewport()->update();
    laidOut();
}

void NoteListView::queueSlice() {
    if (m_sliceQueued) return;
    m_sliceQueued = true;
    postToLoop(this, [this] {
        m_sliceQueued = false;
        runSlice();
    });
}

// One turn of the measuring a layout left: outward from the rows in view,
// which keep their place on screen (or the end, when the view is there).
void NoteListView::runSlice() {
    if (m_unmeasured <= 0 || !inStep() || m_wholeLayoutQueued) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool wasAtEnd = atEnd();
    const int offset = verticalOffset();
    const int first = rowAtContentY(offset);
    const int firstOnScreen = first >= 0 ? m_tops[first] - offset : 0;
    const int lowest = measureOutward(first, option);
    if (lowest >= 0) {
        placeFrom(lowest);
        updateGeometries();
        keepPlace(wasAtEnd, first, firstOnScreen);
    }
    if (m_unmeasured > 0) queueSlice();
}

void NoteListView::rowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent != rootIndex() || first < 0 || last < first) return QAbstractItemView::rowsInserted(parent, first, last);
    const int added = last - first + 1;
    if (int(m_heights.size()) + added != rowCount() || first > int(m_heights.size())) {
        // Rows came without a notice: only a whole layout agrees with the model.
        queueWholeLayout();
        return QAbstractItemView::rowsInserted(parent, first, last);
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    std::vector<int> heights(added);
    for (int i = 0; i < added; ++i) heights[i] = measure(first + i, option);
    m_heights.insert(m_heights.begin() + first, heights.begin(), heights.end());
    m_unmeasuredRow.insert(m_unmeasuredRow.begin() + first, added, 0);
    // The first row carries the space above the list: the row that was first is measured again.
    if (first == 0 && last + 1 < int(m_heights.size())) measureRow(last + 1, option);
    placeFrom(first);
    QAbstractItemView::rowsInserted(parent, first, last);
    afterRowsChanged();
}

void NoteListView::onRowsRemoved(const QModelIndex& parent, int first, int last) {
    if (parent != rootIndex()) return;
    const int removed = last - first + 1;
    if (first < 0 || last >= int(m_heights.size()) || int(m_heights.size()) - removed != rowCount()) {
        queueWholeLayout();
        return;
    }
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + last + 1);
    m_unmeasured -= int(std::count(m_unmeasuredRow.begin() + first, m_unmeasuredRow.begin() + last + 1, 1));
    m_unmeasuredRow.erase(m_unmeasuredRow.begin() + first, m_unmeasuredRow.begin() + last + 1);
    if (first == 0 && !m_heights.empty()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        measureRow(0, option);
    }
    placeFrom(first);
    afterRowsChanged();
}

bool NoteListView::remeasureRows(const QList<int>& rows) {
    runPendingLayout();
    if (!inStep()) {
        queueWholeLayout();
        return true;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int firstMoved = -1;
    for (int row : rows) {
        if (row < 0 || row >= int(m_heights.size()) || !measureRow(row, option)) continue;
        firstMoved = firstMoved < 0 ? row : qMin(firstMoved, row);
    }
    if (firstMoved < 0) return false;
    placeFrom(firstMoved);
    afterRowsChanged();
    return true;
}

void NoteListView::afterRowsChanged() {
    updateGeometries();
    viewport()->update();
    laidOut();
}

// A query made while a whole layout is still queued (the base class queues
// one on a reset) answers from that layout, as QListView does.
void NoteListView::runPendingLayout() const { const_cast<NoteListView*>(this)->executeDelayedItemsLayout(); }

int NoteListView::rowHeight(int row) const {
    return row >= 0 && row < int(m_heights.size()) ? m_heights[row] : 0;
}

QSize NoteListView::contentsSize() const {
    runPendingLayout();
    return {m_contentWidth, m_tops.back()};
}

QRect NoteListView::rectForIndex(const QModelIndex& index) const {
    runPendingLayout();
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return {};
    const int row = index.row();
    if (row >= int(m_heights.size())) return {};
    return {0, m_tops[row], qMax(m_contentWidth, viewport()->width()), m_heights[row]};
}

QRect NoteListView::visualRect(const QModelIndex& index) const {
    const QRect rect = rectForIndex(index);
    return rect.isNull() ? rect : rect.translated(0, -verticalOffset());
}

int NoteListView::verticalOffset() const { return verticalScrollBar()->value(); }

int NoteListView::rowAtContentY(int y) const {
    if (m_heights.empty()) return -1;
    // The last top at or above y.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return qBound(0, int(it - m_tops.begin()) - 1, int(m_heights.size()) - 1);
}

QModelIndex NoteListView::indexAt(const QPoint& point) const {
    runPendingLayout();
    const int y = point.y() + verticalOffset();
    if (point.x() < 0 || point.x() >= viewport()->width() || y < 0 || y >= m_tops.back() || !inStep()) return {};
    const int row = rowAtContentY(y);
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void NoteListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (rect.isNull()) return;
    const QRect area = viewport()->rect();
    QScrollBar* bar = verticalScrollBar();
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    int value = bar->value();
    if (hint == PositionAtTop || above)
        value += rect.top();
    else if (hint == PositionAtBottom || below)
        value += qMin(rect.top(), rect.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
        value += rect.top() - (area.height() - rect.height()) / 2;
    bar->setValue(value);
}

void NoteListView::updateGeometries() {
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(height);
    bar->setRange(0, qMax(0, m_tops.back() - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void NoteListView::scrollContentsBy(int dx, int dy) {
    // The index widgets are children of the viewport: they move with it.
    viewport()->scroll(dx, dy);
}

void NoteListView::paintEvent(QPaintEvent* event) {
    // A layout still queued runs first; when it moved the rows in view, the
    // frame is painted again at the new place rather than half at the old.
    const int before = verticalOffset();
    runPendingLayout();
    if (verticalOffset() != before) return viewport()->update();
    if (!model() || m_heights.empty() || !inStep()) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int offset = verticalOffset();
    if (m_unmeasured > 0) {
        // Rows scrolled into view before their turn are measured now; the
        // rows under them move, so the whole viewport is painted again. The
        // scroll range follows on the next turn, not inside this paint.
        // At the end the view stays there once the range follows.
        const bool wasAtEnd = atEnd();
        const int first = rowAtContentY(offset);
        const int lowest = measureInView(first, first >= 0 ? m_tops[first] - offset : 0, wasAtEnd, option);
        if (lowest >= 0) {
            placeFrom(lowest);
            postToLoop(this, [this, wasAtEnd] {
                updateGeometries();
                if (wasAtEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
                laidOut();
            });
            viewport()->update();
        }
        queueSlice();
    }
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int width = qMax(m_contentWidth, viewport()->width());
    for (int row = rowAtContentY(area.top() + offset); row >= 0 && row < int(m_heights.size()); ++row) {
        const int top = m_tops[row] - offset;
        if (top > area.bottom()) break;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = QRect(0, top, width, m_heights[row]);
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index)) delegate->paint(&painter, option, index);
    }
}

QModelIndex NoteListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rowCount();
    if (count == 0) return {};
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    switch (action) {
    case MoveUp:
    case MovePrevious: return model()->index(qMax(0, row - 1), 0, rootIndex());
    case MoveDown:
    case MoveNext: return model()->index(qMin(count - 1, row + 1), 0, rootIndex());
    case MoveHome: return model()->index(0, 0, rootIndex());
    case MoveEnd: return model()->index(count - 1, 0, rootIndex());
    default: return currentIndex();
    }
}

void NoteListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    if (!selectionModel() || m_heights.empty()) return;
    const int offset = verticalOffset();
    const QRect content = rect.normalized().translated(0, offset);
    const int first = rowAtContentY(content.top());
    const int last = rowAtContentY(content.bottom());
    if (first < 0) return;
    selectionModel()->select(QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
                             flags);
}

QRegion NoteListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row) region += visualRect(model()->index(row, 0, rootIndex()));
    return region;
}
