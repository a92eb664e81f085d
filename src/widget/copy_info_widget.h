#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

// A small action button of a card header: a 16 px icon and a 12 px label
// that take the hover colour under the pointer. In the icon-only form the
// label is the icon's tooltip. A click anywhere on it runs the tap action.
class CopyInfoWidget : public QWidget {
    Q_OBJECT
public:
    CopyInfoWidget(const QColor& hoverColor, const QColor& normalColor, const QString& label,
                   const QString& iconPath, std::function<void()> onTap, bool iconOnly = false,
                   QWidget* parent = nullptr);

    // A new normal colour shows at once, also while the pointer is over it.
    void setNormalColor(const QColor& color);
    void setHoverColor(const QColor& color) { m_hoverColor = color; }
    QColor currentColor() const { return m_current; }
    bool isIconOnly() const { return m_iconOnly; }
    QLabel* iconLabel() const { return m_icon; }
    QLabel* textLabel() const { return m_text; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColor(const QColor& color);

    QColor m_hoverColor;
    QColor m_normalColor;
    QColor m_current;
    QString m_iconPath;
    std::function<void()> m_onTap;
    bool m_iconOnly;
    QLabel* m_icon;
    QLabel* m_text = nullptr;
};
