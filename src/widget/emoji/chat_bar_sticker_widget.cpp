/*
 * Paints the emoji as cells of one child widget and translates between pointer positions and list
 * indexes. StickerGrid forwards the pointer to its owner, which finds the cell with cellAt, keeps
 * the hovered index and runs the pick action. The viewport's width drives the geometry: on a
 * resize layoutGrid sizes the grid, and cellSize then derives the cells from the grid's width, so
 * painting and hit testing agree.
 */
#include "widget/emoji/chat_bar_sticker_widget.h"

#include "widget/emoji/emoji_faces.h"
#include "widget/view_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <utility>

// The painted cells of the grid. One widget for all cells: the panel is
// opened often and its 131 cells need no life of their own.
class StickerGrid : public QWidget {
public:
    explicit StickerGrid(ChatBarStickerWidget* owner) : QWidget(owner), m_owner(owner) {
        // Without tracking, moves arrive only while a button is held and the hover ground would
        // not follow the pointer.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override { m_owner->setHovered(m_owner->cellAt(event->position())); }
    void leaveEvent(QEvent*) override { m_owner->setHovered(-1); }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton ? m_owner->cellAt(event->position()) : -1;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click counts only when press and release fall in the same cell. The pressed index is
        // cleared before pick(), which may delete this widget; releasing another button clears it
        // too.
        const int pressed = std::exchange(m_pressed, -1);
        if (event->button() != Qt::LeftButton || pressed < 0) return;
        if (m_owner->cellAt(event->position()) == pressed) m_owner->pick(pressed);
    }

private:
    ChatBarStickerWidget* m_owner;
    int m_pressed = -1;
};

void StickerGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_owner->emojiFont());
    const QList<EmojiModel>& emojis = m_owner->emojis();
    for (int i = 0; i < emojis.size(); ++i) {
        const QRectF cell = m_owner->cellRect(i);
        // A hover change asks for just the old and new cells, so the others are skipped here.
        if (!cell.intersects(QRectF(event->rect()))) continue;
        painter.save();
        // Keeps a glyph wider than its cell out of the neighbours; restore() lifts the clip again
        // before the next cell.
        painter.setClipRect(cell);
        if (m_owner->isHovered(i)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ChatBarStickerWidget::kHoverColor);
            painter.drawRoundedRect(cell, 4, 4);
        }
        painter.setPen(ViewTheme::kDark);
        painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, emojis[i].text());
        painter.restore();
    }
}

ChatBarStickerWidget::ChatBarStickerWidget(QList<EmojiModel> emojis, PickAction onPick, QWidget* parent)
    : QScrollArea(parent), m_emojis(std::move(emojis)), m_onPick(std::move(onPick)) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_grid = new StickerGrid(this);
    setWidget(m_grid);
    // layoutGrid alone sets the grid's size.
    setWidgetResizable(false);
    layoutGrid();
}

QWidget* ChatBarStickerWidget::grid() const { return m_grid; }

QFont ChatBarStickerWidget::emojiFont() const {
    // Colour emoji faces first; the dingbats and enclosed letters that have no
    // emoji presentation of their own still come out in colour from them.
    QFont font = ViewTheme::font(22, QFont::Normal, true);
    font.setFamilies(EmojiFaces::families());
    return font;
}

qreal ChatBarStickerWidget::cellSize() const {
    // Nine gaps of 8 come off the width before it is divided: 472 gives (472 - 72) / 10 = 40. A
    // width under 72 gives 0, not a negative size.
    const qreal width = m_grid ? m_grid->width() : viewport()->width();
    return std::max<qreal>(0, (width - (kColumns - 1) * kColumnSpacing) / kColumns);
}

QRectF ChatBarStickerWidget::cellRect(int index) const {
    if (index < 0 || index >= m_emojis.size()) return {};
    const qreal size = cellSize();
    const int row = index / kColumns;
    const int column = index % kColumns;
    // With cells of 40, index 23 is row 2, column 3, and its box starts at 3 * 48 = 144 across and
    // 2 * 50 = 100 down.
    return {column * (size + kColumnSpacing), row * (size + kRowSpacing), size, size};
}

int ChatBarStickerWidget::cellAt(QPointF p) const {
    const qreal size = cellSize();
    // Conversion to int rounds towards zero, so -5 would land in column 0 if negative points were
    // not turned away first.
    if (size <= 0 || p.x() < 0 || p.y() < 0) return -1;
    const int column = int(p.x() / (size + kColumnSpacing));
    const int row = int(p.y() / (size + kRowSpacing));
    // A drag may leave the grid at the right; without this check column 10 would count as the
    // first cell of the next row.
    if (column >= kColumns) return -1;
    const int index = row * kColumns + column;
    // The division counts each gap to the cell before it: with cells of 40, x = 45 gives column 0,
    // whose box ends at 40, so the answer is -1. Past the last emoji the box is empty and contains
    // nothing.
    return cellRect(index).contains(p) ? index : -1;
}

bool ChatBarStickerWidget::viewportEvent(QEvent* event) {
    // The cells follow the viewport's width, which changes when the scroll
    // bar comes or goes.
    if (event->type() == QEvent::Resize) layoutGrid();
    return QScrollArea::viewportEvent(event);
}

void ChatBarStickerWidget::layoutGrid() {
    const int width = viewport()->width();
    const qreal size = std::max<qreal>(0, (width - (kColumns - 1) * kColumnSpacing) / qreal(kColumns));
    const int rows = rowCount();
    // For 131 emoji and cells of 40 this is 14 * 40 + 13 * 10 = 690. Rounding up keeps a
    // fractional last row whole, and no rows give 0 instead of -10.
    const int height = rows == 0 ? 0 : int(std::ceil(rows * size + (rows - 1) * kRowSpacing));
    // A new height may show or hide the scroll bar, which resizes the viewport and leads back
    // here; skipping an equal size lets that come to rest.
    if (m_grid->size() != QSize(width, height)) m_grid->resize(width, height);
}

void ChatBarStickerWidget::setHovered(int index) {
    if (index == m_hoveredIndex) return;
    // toAlignedRect rounds outwards, so the partly covered edge pixels of a fractional cell are
    // repainted too.
    if (m_hoveredIndex >= 0) m_grid->update(cellRect(m_hoveredIndex).toAlignedRect());
    m_hoveredIndex = index;
    if (index >= 0) m_grid->update(cellRect(index).toAlignedRect());
    m_grid->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The index is not checked: the caller must pass a valid one, as the release handler does with a
// match from cellAt.
void ChatBarStickerWidget::pick(int index) {
    // The action may close and delete the panel: nothing of this object is
    // touched after it runs.
    const PickAction action = m_onPick;
    const QString text = m_emojis[index].text();
    if (action) action(text);
}
