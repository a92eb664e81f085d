#pragma once

#include <QWidget>

// The fixed hint bubble over the composer's extraction button: "提取音视频和文章"
// in a pale green box with an arrow below. Its text stays at the normal size
// whatever the text scale, so it always fits the box.
class SimplePopoverWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 110;
    static constexpr int kBoxHeight = 21;
    static constexpr int kArrowReach = 3;

    // `text` is accepted for the callers' sake; the bubble always shows its
    // own text.
    explicit SimplePopoverWidget(const QString& text = {}, QWidget* parent = nullptr);

    static QString shownText();
    QFont textFont() const;
    QSize sizeHint() const override { return {kBoxWidth, kBoxHeight + kArrowReach}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
