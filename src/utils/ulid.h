#pragma once

#include <QString>

// ULIDs in canonical text (26 Crockford base-32 characters). Ids made in the
// same millisecond increase, so ids sort in the order they were made.
class Ulid {
public:
    static QString generate();
    static QString generateAt(qint64 msSinceEpoch);
    static bool isValid(const QString& text);
};
