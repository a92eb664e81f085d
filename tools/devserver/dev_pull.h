#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <optional>

// The protobuf bodies of the note and tag pulls, built from the stored JSON
// forms of the notes and tags of one page, with the reply's code.
namespace DevPull {
QByteArray blockList(const QJsonArray& notes, int total, int code = 100);
QByteArray userTag(const QJsonArray& tags, int total, int code = 100);
// A pull path's reply with the code and no items; none for other paths.
std::optional<QByteArray> emptyReply(const QString& path, int code);
// The largest "update_time" among the items, 0 for none.
qint64 maxUpdateTime(const QJsonArray& items);
}  // namespace DevPull
