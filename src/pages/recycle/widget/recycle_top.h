#pragma once

#include <QWidget>

// The bin's title bar: the logo, the bin icon and "回收站". Nothing in it
// reacts to clicks.
class RecycleTop : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("回收站");
    static inline const QString kLogo = QStringLiteral("assets/svg/ic_logo_dark.svg");
    explicit RecycleTop(QWidget* parent = nullptr);
};
