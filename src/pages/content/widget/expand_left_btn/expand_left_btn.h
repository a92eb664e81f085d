#pragma once

#include <QWidget>

class SvgIcon;

// The top bar's first button: a press asks for the tag pane to close when
// it is open and to open when it is closed ("AppLeftMenuExpand" with the
// wanted state); the pane and the bar follow that event.
class ExpandLeftBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 20;
    static inline const QString kEvent = QStringLiteral("AppLeftMenuExpand");

    explicit ExpandLeftBtn(bool leftOpen, QWidget* parent = nullptr);

    bool isLeftOpen() const { return m_open; }
    void setLeftOpen(bool open);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SvgIcon* m_icon = nullptr;
    bool m_open = true;
};
