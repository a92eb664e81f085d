#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// One emoji of the editors' panel: its Unicode character name and code point.
struct EmojiModel {
    QString name;
    int unicode = 0;

    // The one character of the code point: two UTF-16 units above U+FFFF, no
    // variation selector. Empty for a value that is no Unicode scalar value.
    QString text() const;
    // The map form {"name": name, "unicode": unicode}.
    QJsonObject toJson() const;

    // One model per row of the constant emoji table, in table order: what an
    // editor's controller fills its emoji list with.
    static QList<EmojiModel> tableList();

    friend bool operator==(const EmojiModel&, const EmojiModel&) = default;
};
