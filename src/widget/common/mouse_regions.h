#pragma once

#include <QWidget>
#include <functional>
#include <optional>

// The child under the given pointer cursor (the click cursor by default).
class CustomMouseRegion : public QWidget {
    Q_OBJECT
public:
    explicit CustomMouseRegion(QWidget* child, std::optional<Qt::CursorShape> cursor = std::nullopt,
                               QWidget* parent = nullptr);
};

// A text link of the sign-in page: 12 px green, underlined (2 px) while the
// pointer is over it; a tap runs the action.
class UnderlineMouseRegion : public QWidget {
    Q_OBJECT
public:
    UnderlineMouseRegion(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};
