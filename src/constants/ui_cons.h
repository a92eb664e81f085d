#pragma once

#include <QHash>
#include <QString>

// The block-type table: a note's type name and the number stored in the
// database and sent on the wire.
class UICons {
public:
    static const QHash<QString, int>& blockTypeMap();
    static const QHash<int, QString>& reversedBlockTypeMap();
    // A name missing from the table gives 1 (text).
    static int getBlockTypeInt(const QString& name);
    // A number missing from the table gives "text".
    static QString getBlockTypeString(int number);
};
