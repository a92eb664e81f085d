#pragma once

#include <QWidget>

// The page of the net disk, album and note routes, which have nothing to
// show yet: "敬请期待" in the middle of the page's frame.
class NetdiskPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("敬请期待");
    explicit NetdiskPage(const QString& location, QWidget* parent = nullptr);
};
