/*
 * Translates block type names to numbers and back from a single table; the reverse table is
 * derived from it on first use, so a new type is added in one place. Numbers must stay unique, or
 * a name would be lost in the reverse table.
 */
#include "constants/ui_cons.h"

const QHash<QString, int>& UICons::blockTypeMap() {
    static const QHash<QString, int> map{
        {QStringLiteral("text"), 1},          {QStringLiteral("image"), 2},
        {QStringLiteral("voice"), 3},         {QStringLiteral("video"), 4},
        {QStringLiteral("file"), 5},          {QStringLiteral("location"), 6},
        {QStringLiteral("audio"), 7},         {QStringLiteral("link"), 8},
        {QStringLiteral("textAndImage"), 30}, {QStringLiteral("textAndVideo"), 31},
        {QStringLiteral("textAndAudio"), 32},
    };
    return map;
}

const QHash<int, QString>& UICons::reversedBlockTypeMap() {
    static const QHash<int, QString> reversed = [] {
        QHash<int, QString> r;
        for (auto it = blockTypeMap().cbegin(); it != blockTypeMap().cend(); ++it) r.insert(it.value(), it.key());
        return r;
    }();
    return reversed;
}

int UICons::getBlockTypeInt(const QString& name) { return blockTypeMap().value(name, 1); }

// An unknown name does not survive a round trip: it becomes 1, and 1 comes back as "text".
QString UICons::getBlockTypeString(int number) {
    return reversedBlockTypeMap().value(number, QStringLiteral("text"));
}
