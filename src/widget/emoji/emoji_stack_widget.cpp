/*
 * Puts the sticker grid on the top 300 of the panel's 302 pixel rows and relays a pick from it.
 * The grid hands the emoji's text to onPick(), which goes through the two callbacks stored at
 * construction.
 */
#include "widget/emoji/emoji_stack_widget.h"

#include "point/send_point_manager.h"
#include "widget/emoji/chat_bar_sticker_widget.h"

#include <QPainter>

EmojiStackWidget::EmojiStackWidget(QList<EmojiModel> emojis, SelectAction onSelect, std::function<void()> onClose,
                                   QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_onClose(std::move(onClose)),
      m_grid(new ChatBarStickerWidget(std::move(emojis), [this](const QString& text) { onPick(text); }, this)) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    m_grid->setGeometry(0, 0, kWidth, kGridHeight);
    QPalette pal = m_grid->viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_grid->viewport()->setPalette(pal);
    m_grid->viewport()->setAutoFillBackground(true);
}

void EmojiStackWidget::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kGroundColor);
}

void EmojiStackWidget::onPick(const QString& text) {
    // Either action may delete this panel; work from copies.
    const SelectAction onSelect = m_onSelect;
    const std::function<void()> onClose = m_onClose;
    // Either callback may be empty and is then skipped.
    if (onSelect) onSelect(text);
    if (onClose) onClose();
    // Reaches no member, so it still works after a callback has deleted the panel.
    SendPointManager::instance().sendPointActionType(PointActionType::emotionSelect);
}
