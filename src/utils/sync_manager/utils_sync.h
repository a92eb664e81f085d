#pragma once

#include <QString>

// Sync bookkeeping helpers of the signed-in user, under the shared Utils name.
namespace Utils {

// The last-pull floor: asks the server for everything.
constexpr qint64 pullTimeFloor = 1711334255;

// The time the next note pull asks from: the stored last note pull time, or
// the floor when the user has no local notes or nothing usable is stored.
qint64 getLastUpdataTime();

// The cached first-frame picture of a video note, "" when there is none.
QString getVideoThumbnail(const QString& uniqueId);

}  // namespace Utils
