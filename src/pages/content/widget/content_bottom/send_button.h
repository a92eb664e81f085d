#pragma once

#include <QWidget>
#include <functional>

class SendKeyMenu;

// The composer's send button: "发送" in white on a rounded green face, at
// most 100 px wide, with the send-key menu's arrow beside the text. A tap
// on the face outside the arrow sends; the button is always enabled, as an
// empty document is refused by the send itself.
class SendButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 100;
    static constexpr int kHeight = 32;
    static inline const QString kLabel = QStringLiteral("发送");

    // Without the key menu (the follow-up dialog's) the face holds the text alone.
    explicit SendButton(std::function<void()> onSend, QWidget* parent = nullptr, bool withKeyMenu = true);

    SendKeyMenu* keyMenu() const { return m_menu; }
    // What the hover label says for the current send key.
    static QString tooltipText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onSend;
    SendKeyMenu* m_menu = nullptr;
    bool m_pressed = false;
};
