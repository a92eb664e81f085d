#pragma once

#include <QWidget>

// The top bar's AI pane toggle, 74 x 26: each press flips its open flag,
// reports entering or leaving the assistant and announces
// "AppRightMenuExpand" with the new flag; the AI pane follows that event.
class AIExpandRightBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{74, 26};
    static inline const QString kEvent = QStringLiteral("AppRightMenuExpand");
    static inline const QString kPicture = QStringLiteral("assets/svg/ic_ai_switch.svg");

    explicit AIExpandRightBtn(QWidget* parent = nullptr);
    bool isOpen() const { return m_open; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_open = false;
};
