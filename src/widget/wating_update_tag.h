#pragma once

#include <QSize>
#include <QWidget>

class QPainter;

// The "待同步" badge of a note the server has not accepted yet: a small
// icon and the text in a light grey box with 4 px corners. The note list
// paints it without a widget (paint/size); the note viewer places the widget.
class WaitingUpdateTag : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("待同步");
    static inline const QString kIcon = QStringLiteral("assets/svg/ic_waiting_updata.svg");

    explicit WaitingUpdateTag(QWidget* parent = nullptr);

    // The badge's size at the current text scale.
    static QSize badgeSize();
    // Draws the badge with its top left at `topLeft`.
    static void paint(QPainter* painter, QPoint topLeft);

    QSize sizeHint() const override { return badgeSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
