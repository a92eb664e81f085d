#pragma once

#include "beans/emoji_model.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QScrollArea>
#include <functional>

class StickerGrid;

// The emoji grid of the editors' panel: 10 columns of square cells, 8 apart
// across and 10 apart down, one cell per emoji in list order, scrolling
// vertically with hard stops. A cell shows its emoji centred and clipped, has
// a light grey ground while the pointer is over it, and a click in it calls
// the pick action with the emoji's text. Nothing here takes the keyboard, so
// the editor that opened the panel keeps its caret.
class ChatBarStickerWidget : public QScrollArea {
    Q_OBJECT
public:
    using PickAction = std::function<void(const QString& text)>;

    static constexpr int kColumns = 10;
    static constexpr int kColumnSpacing = 8;
    static constexpr int kRowSpacing = 10;
    static inline const QColor kHoverColor{0xEE, 0xEE, 0xEE};

    ChatBarStickerWidget(QList<EmojiModel> emojis, PickAction onPick, QWidget* parent = nullptr);

    const QList<EmojiModel>& emojis() const { return m_emojis; }
    int rowCount() const { return (int(m_emojis.size()) + kColumns - 1) / kColumns; }
    // The painted grid, which takes the pointer input.
    QWidget* grid() const;
    // A cell's box in the grid's coordinates; the index under a grid point,
    // or -1 between cells and past the last one.
    QRectF cellRect(int index) const;
    int cellAt(QPointF gridPoint) const;
    bool isHovered(int index) const { return index >= 0 && index == m_hoveredIndex; }
    QFont emojiFont() const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    friend class StickerGrid;
    qreal cellSize() const;
    void layoutGrid();
    void setHovered(int index);
    void pick(int index);

    QList<EmojiModel> m_emojis;
    PickAction m_onPick;
    int m_hoveredIndex = -1;  // the emoji under the pointer, or -1
    StickerGrid* m_grid = nullptr;
};
