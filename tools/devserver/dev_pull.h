#pragma once

#include <QByteArray>
#include <QJsonArray>

// The protobuf bodies of the note and tag pulls, built from the stored JSON
// forms of the notes and tags of one page.
namespace DevPull {
QByteArray blockList(const QJsonArray& notes, int total);
QByteArray userTag(const QJsonArray& tags, int total);
// The largest "update_time" among the items, 0 for none.
qint64 maxUpdateTime(const QJsonArray& items);
}  // namespace DevPull
