#include "widget/quill_screen/candidate_popup.h"

#include "widget/tool_layer.h"
#include "widget/view_theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int kTagRowHeight = 32;
constexpr int kNoteRowHeight = 58;
constexpr int kPadding = 10;
const QColor kHighlight{0xE6, 0xF7, 0xEE};  // light green

}  // namespace

// The rows of the open pop-up, kept as they were last read, so the keys
// never read an owner's list that may be gone.
class CandidateRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void reset(QList<CandidateRow> next) {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    QList<CandidateRow> rows;
};

namespace {

class CandidateDelegate : public QStyledItemDelegate {
public:
    CandidateDelegate(const CandidatePopup* popup, const CandidateRowsModel* model, bool noteRows, QObject* parent)
        : QStyledItemDelegate(parent), m_popup(popup), m_model(model), m_noteRows(noteRows) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (!m_noteRows) return {0, kTagRowHeight};
        // A note without plain text keeps its place in the order (the keys
        // can reach it) but shows nothing.
        return {0, m_model->rows.value(index.row()).text.isEmpty() ? 0 : noteRowHeight()};
    }

    // Room for the time and two lines of text at the current text size, so
    // a text that wraps stays inside its row.
    static int noteRowHeight() {
        const int time = QFontMetrics(ViewTheme::font(11)).height();
        const int line = QFontMetrics(ViewTheme::font(13)).height();
        return qMax(kNoteRowHeight, 4 + time + 2 + 2 * line + 4);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const CandidateRow row = m_model->rows.value(index.row());
        if (option.rect.height() <= 0) return;
        painter->save();
        if (index.row() == m_popup->highlightedRow()) painter->fillRect(option.rect, kHighlight);
        const QRect inner = option.rect.adjusted(kPadding, 4, -kPadding, -4);
        if (!m_noteRows) {
            painter->setFont(ViewTheme::font(14));
            painter->setPen(ViewTheme::kDark);
            const QString text = painter->fontMetrics().elidedText(row.text, Qt::ElideRight, inner.width());
            painter->drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, text);
        } else {
            painter->setFont(ViewTheme::font(11));
            painter->setPen(ViewTheme::kGrey);
            const int timeHeight = painter->fontMetrics().height();
            painter->drawText(inner.adjusted(0, 0, 0, 0), Qt::AlignTop | Qt::AlignLeft, row.time);
            painter->setFont(ViewTheme::font(13));
            painter->setPen(ViewTheme::kDark);
            drawTwoLines(painter, inner.adjusted(0, timeHeight + 2, 0, 0), row.text);
        }
        painter->restore();
    }

private:
    static void drawTwoLines(QPainter* painter, QRect box, const QString& text) {
        const QFontMetrics metrics = painter->fontMetrics();
        QString rest = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        int n = 0;
        while (n < rest.size() && metrics.horizontalAdvance(rest.left(n + 1)) <= box.width()) ++n;
        const QString first = rest.left(qMax(n, 1));
        const QString second = metrics.elidedText(rest.mid(first.size()), Qt::ElideRight, box.width());
        painter->drawText(box.topLeft() + QPoint(0, metrics.ascent()), first);
        if (!second.isEmpty()) painter->drawText(box.topLeft() + QPoint(0, metrics.height() + metrics.ascent()), second);
    }

    const CandidatePopup* m_popup;
    const CandidateRowsModel* m_model;
    bool m_noteRows;
};

}  // namespace

// The window of the open pop-up: a tool layer of the owner's window that
// tells the pop-up while the pointer is over it.
class CandidateLayer : public ToolLayer {
public:
    // The frame: a thin grey edge, and a shadow band along the bottom and
    // right that fades inwards. The shadow stays inside the window's own
    // rectangle: a tool window has no transparent margin to cast it on
    // where no compositor runs.
    static constexpr int kShadow = 3;
    static constexpr QMargins kFrame{1, 1, 1 + kShadow, 1 + kShadow};

    CandidateLayer(QWidget* window, CandidatePopup* popup) : ToolLayer(window), m_popup(popup) {
        setObjectName(QStringLiteral("candidateLayer"));
    }
    ~CandidateLayer() override {
        if (m_popup) m_popup->layerGone(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect box = rect().adjusted(0, 0, -kShadow, -kShadow);
        p.fillRect(rect(), Qt::white);
        // The shadow under the box's right and bottom edges, darkest at the box.
        for (int i = 0; i < kShadow; ++i) {
            const QColor shade(0, 0, 0, 36 - i * 11);
            p.fillRect(QRect(box.right() + 1 + i, box.top() + kShadow, 1, box.height()), shade);
            p.fillRect(QRect(box.left() + kShadow, box.bottom() + 1 + i, box.width() - kShadow + i + 1, 1), shade);
        }
        p.fillRect(box, Qt::white);
        p.setPen(QColor(0xDC, 0xDF, 0xE6));
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    void enterEvent(QEnterEvent*) override { m_popup->m_pointerInside = true; }
    void leaveEvent(QEvent*) override { m_popup->m_pointerInside = false; }

private:
    CandidatePopup* m_popup;
};

int CandidatePopup::rowCount() const { return m_model && isOpen() ? int(m_model->rows.size()) : 0; }

int CandidatePopup::highlightedRow() const {
    const int count = rowCount();
    return count == 0 ? -1 : qMin(m_selectedIndex, count - 1);
}

void CandidatePopup::open(QWidget* owner, QPoint corner, std::function<QList<CandidateRow>()> rows,
                          const std::function<void(QObject*, std::function<void()>)>& subscribe, PickAction onPick,
                          CloseAction onClose) {
    m_onClose = std::move(onClose);
    if (isOpen() || !owner || !owner->window()) return;
    m_rows = std::move(rows);
    m_onPick = std::move(onPick);
    m_selectedIndex = 0;
    QWidget* window = owner->window();
    m_window = window;
    auto* layer = new CandidateLayer(window, this);
    auto* layout = new QVBoxLayout(layer);
    layout->setContentsMargins(CandidateLayer::kFrame);
    auto* list = new QListView(layer);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new CandidateRowsModel(layer);
    list->setModel(m_model);
    list->setItemDelegate(new CandidateDelegate(this, m_model, m_look.noteRows, list));
    list->viewport()->setCursor(Qt::PointingHandCursor);
    connect(list, &QListView::entered, this, [this](const QModelIndex& index) { setHighlighted(index.row()); });
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) { pickRow(index.row()); });
    layout->addWidget(list);
    m_layer = layer;
    subscribe(layer, [this] { refreshRows(); });
    refreshRows();
    qApp->installEventFilter(this);
    layer->move(window->mapToGlobal(corner));
    layer->show();
}

void CandidatePopup::refreshRows() {
    if (!isOpen() || !m_rows) return;
    m_model->reset(m_rows());
    // The box grows with its rows up to its largest size.
    auto* list = m_layer->findChild<QListView*>();
    const QMargins frame = CandidateLayer::kFrame;
    const int edges = frame.top() + frame.bottom();
    int height = edges;
    for (int row = 0; row < m_model->rowCount() && height < m_look.maxBox.height() + edges; ++row)
        height += list->sizeHintForRow(row);
    m_layer->setFixedSize(m_look.maxBox.width() + frame.left() + frame.right() - 2,
                          qBound(edges, height, m_look.maxBox.height() + edges));
    list->viewport()->update();
}

void CandidatePopup::setHighlighted(int row) {
    if (row < 0 || row == m_selectedIndex) return;
    m_selectedIndex = row;
    if (m_layer)
        if (auto* list = m_layer->findChild<QListView*>()) {
            list->scrollTo(m_model->index(highlightedRow()));
            list->viewport()->update();
        }
}

void CandidatePopup::pickRow(int row) {
    if (!m_model || row < 0 || row >= rowCount()) return;
    // The pick may close this pop-up and drop the stored action: keep copies.
    const QString pick = m_model->rows.at(row).pick;
    const PickAction action = m_onPick;
    if (action) action(pick);
    clearTagsRes();
}

bool CandidatePopup::handleKeyEvent(const QKeyEvent* event) {
    if (!isOpen() || event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    const int count = rowCount();
    const int s = m_selectedIndex;
    switch (event->key()) {
    case Qt::Key_Down:
        if (s + 1 < count) setHighlighted(s + 1);
        return true;
    case Qt::Key_Up: {
        int t = s - 1;
        if (t >= count && count > 0) t = count - 1;
        else if (t < 0) return true;
        setHighlighted(t);
        return true;
    }
    case Qt::Key_Return:
        if (s >= 0 && s < count) pickRow(s);
        return true;
    default:
        return false;
    }
}

bool CandidatePopup::eventFilter(QObject* watched, QEvent* event) {
    // Only the keys on their way to a widget: the application sees each
    // event once more for every parent it propagates to.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return handleKeyEvent(static_cast<QKeyEvent*>(event));
    // A pointer-down anywhere else in the owner's window closes the pop-up
    // and resets its owner; one on the pop-up itself does not.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_window &&
        static_cast<QWidget*>(watched)->window() == m_window)
        hideEmojiToast(true);
    return QObject::eventFilter(watched, event);
}

void CandidatePopup::hideEmojiToast(bool isClear) {
    if (m_pointerInside) return;
    clearTagsRes(isClear);
}

void CandidatePopup::clearTagsRes(bool isClear) {
    m_rows = nullptr;
    m_onPick = nullptr;
    qApp->removeEventFilter(this);
    m_selectedIndex = 0;
    if (QWidget* layer = m_layer) {
        m_layer.clear();
        m_model = nullptr;
        // A pop-up closed under the pointer (after a click on a row) gets no
        // leave event; a stale flag would keep the next one from closing.
        m_pointerInside = false;
        layer->hide();
        // The close may come from inside the list's own click handler.
        layer->deleteLater();
    }
    // The close action runs once: kept after it ran, every later press
    // anywhere would run it again, for an owner that may be gone by then.
    if (isClear)
        if (const CloseAction reset = std::exchange(m_onClose, nullptr)) reset();
}

void CandidatePopup::layerGone(QWidget* layer) {
    if (m_layer != layer) return;  // an older pop-up, already closed
    m_layer.clear();
    m_model = nullptr;
    m_pointerInside = false;
    qApp->removeEventFilter(this);
}

// ---- the two pop-ups -----------------------------------------------------------

namespace {
constexpr int kPopupReach = 245;  // room the pop-up needs right of the caret

// Just left of the caret while the owner has room right of it, else far
// enough left that the pop-up still fits.
int cornerLeft(QPoint position, int ownerWidth) {
    return ownerWidth - position.x() >= kPopupReach ? position.x() - 30 : position.x() - kPopupReach;
}

// The rows of a candidate list, read afresh on each call.
template <typename T, typename ToRow>
std::function<QList<CandidateRow>()> rowsOf(Observable<QList<T>>* candidates, ToRow toRow) {
    return [candidates, toRow] {
        QList<CandidateRow> rows;
        for (const T& item : candidates->value()) rows.append(toRow(item));
        return rows;
    };
}

// Tells the pop-up each time the candidate list changes, for as long as its layer lives.
template <typename T>
auto changesOf(Observable<QList<T>>* candidates) {
    return [candidates](QObject* layer, std::function<void()> changed) {
        candidates->listen(layer, [changed](const QList<T>&) { changed(); });
    };
}
}  // namespace

TagHeaper& TagHeaper::instance() {
    static TagHeaper popup;
    return popup;
}

QPoint TagHeaper::corner(QPoint position, int ownerWidth) {
    const int top = position.y() >= 150 ? position.y() - 150 : position.y();
    return {cornerLeft(position, ownerWidth), top};
}

void TagHeaper::showTagListToast(QWidget* owner, Observable<QList<TagList>>* candidates, QPoint position,
                                 PickAction onPick, CloseAction onClose) {
    if (!candidates) return;
    const int width = owner ? owner->width() : 0;
    open(owner, corner(position, width),
         rowsOf(candidates, [](const TagList& tag) { return CandidateRow{tag.name, tag.name, {}}; }),
         changesOf(candidates), std::move(onPick), std::move(onClose));
}

NoteListHelper& NoteListHelper::instance() {
    static NoteListHelper popup;
    return popup;
}

QPoint NoteListHelper::corner(QPoint position, int ownerWidth) {
    const int top = position.y() >= 150 ? position.y() - 260 : position.y();
    return {cornerLeft(position, ownerWidth), qMin(top, 400)};
}

void NoteListHelper::showNoteListToast(QWidget* owner, Observable<QList<ContentBean>>* candidates,
                                       CloseAction onClose, QPoint position, PickAction onPick) {
    if (!candidates) return;
    const int width = owner ? owner->width() : 0;
    open(owner, corner(position, width),
         rowsOf(candidates,
                [](const ContentBean& note) {
                    return CandidateRow{note.uniqueId, note.searchStr, note.getCreateTimeYMDHM()};
                }),
         changesOf(candidates), std::move(onPick), std::move(onClose));
}
