#include "pages/content/widget/content_list/note_list_view.h"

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

void NoteListView::doItemsLayout() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int count = model() ? rowCount() : 0;
    m_heights.assign(count, 0);
    for (int row = 0; row < count; ++row) m_heights[row] = measure(row, option);
    placeFrom(0);
    m_contentWidth = viewport()->width();
    m_wholeLayoutQueued = false;
    QAbstractItemView::doItemsLayout();  // ends the pending layout, places the scroll bars
    viewport()->update();
    laidOut();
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
    // The first row carries the space above the list: the row that was first is measured again.
    if (first == 0 && last + 1 < int(m_heights.size())) m_heights[last + 1] = measure(last + 1, option);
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
    if (first == 0 && !m_heights.empty()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        m_heights[0] = measure(0, option);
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
        if (row < 0 || row >= int(m_heights.size())) continue;
        const int height = measure(row, option);
        if (height == m_heights[row]) continue;
        m_heights[row] = height;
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
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int offset = verticalOffset();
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
