#pragma once

#include <QWidget>

// The bin's title bar: the logo, the bin icon and "回收站". Nothing in it
// reacts to clicks.
class RecycleTop : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("回收站");
    explicit RecycleTop(QWidget* parent = nullptr);
};
