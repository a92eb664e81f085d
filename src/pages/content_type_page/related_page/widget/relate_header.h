#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class SvgIcon;

// The dialog's title row: "笔记详情" and the close icon.
class RelateHeader : public QWidget {
    Q_OBJECT
public:
    explicit RelateHeader(std::function<void()> onClose, QWidget* parent = nullptr);
    SvgIcon* closeIcon() const { return m_close; }

private:
    SvgIcon* m_close;
};
