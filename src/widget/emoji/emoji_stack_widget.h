#pragma once

#include "beans/emoji_model.h"

#include <QWidget>
#include <functional>

class ChatBarStickerWidget;

// The emoji panel: a faint white box 400 x 302 with the grid on a white box
// 400 x 300 at its top. A pick calls `onSelect` with the emoji's text, then
// `onClose`, then reports the usage event emotionSelect.
class EmojiStackWidget : public QWidget {
    Q_OBJECT
public:
    using SelectAction = std::function<void(const QString& text)>;

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 302;
    static constexpr int kGridHeight = 300;
    static inline const QColor kGroundColor{0xF7, 0xF7, 0xF7};

    EmojiStackWidget(QList<EmojiModel> emojis, SelectAction onSelect, std::function<void()> onClose,
                     QWidget* parent = nullptr);

    ChatBarStickerWidget* grid() const { return m_grid; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onPick(const QString& text);

    SelectAction m_onSelect;
    std::function<void()> m_onClose;
    ChatBarStickerWidget* m_grid;
};
