#pragma once

#include <QJsonObject>
#include <QString>

// One entry of a menu: its label, the value its handler acts on, an icon
// path, and colours ("" means the menu's default).
struct OperateItem {
    QString label;
    QString value;
    QString icon;
    QString textColor;
    QString iconColor;

    QJsonObject toJson() const {
        return QJsonObject{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("icon"), icon}};
    }
};
