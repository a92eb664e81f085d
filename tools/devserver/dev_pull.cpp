/*
 * Turns one page of stored JSON notes or tags into the protobuf bytes that a pull answers with.
 * blockList and userTag copy each item field by field through two lenient readers, one for numbers
 * and one for text, and both end in the shared finish step, which sets the envelope and
 * serializes. emptyReply takes the same path with no items, so an error reply has the same message
 * type as a good one.
 */
#include "dev_pull.h"

#include "db/proto/pk_block_list.pb.h"
#include "db/proto/pk_user_tag.pb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
// Takes 12 and "12" alike; a missing key or text that is no number gives 0.
qint64 num(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toLongLong() : v.toInteger();
}

// A list or object becomes its compact JSON text, since the message has only a text field for it.
// Numbers, booleans, null and missing keys give empty text.
std::string str(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString().toStdString();
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    return {};
}
// The envelope both replies share, then the wire bytes.
template <typename Reply>
QByteArray finish(Reply& reply, const QJsonArray& items, int total, int code) {
    // Taken from the JSON items, not from the reply, so one template serves both message types.
    reply.set_max_update_time(DevPull::maxUpdateTime(items));
    reply.set_code(code);
    reply.set_msg(code == 100 ? "success" : "error");
    reply.set_total(total);
    // Copied with its length, because protobuf bytes may contain zeros that would end a C string
    // early.
    const std::string out = reply.SerializeAsString();
    return QByteArray(out.data(), qsizetype(out.size()));
}
}  // namespace

qint64 DevPull::maxUpdateTime(const QJsonArray& items) {
    qint64 max = 0;
    for (const QJsonValue& v : items) max = std::max(max, num(v.toObject(), "update_time"));
    return max;
}

QByteArray DevPull::blockList(const QJsonArray& notes, int total, int code) {
    pk_block_list::PkBlockList reply;
    for (const QJsonValue& v : notes) {
        const QJsonObject n = v.toObject();
        auto* item = reply.add_data();
        item->set_id(str(n, "unique_id"));
        // A content stored as a list and one stored as JSON text both go out as text.
        item->set_content(str(n, "content"));
        // Some names change on the way: "name" becomes filename, "size" filesize and "duration"
        // file_duration.
        for (const QJsonValue& a : n.value(QStringLiteral("attachment")).toArray()) {
            const QJsonObject m = a.toObject();
            auto* medium = item->add_attachment();
            medium->set_file_id(str(m, "file_id"));
            medium->set_filename(str(m, "name"));
            medium->set_filesize(num(m, "size"));
            medium->set_url(str(m, "url"));
            medium->set_file_duration(num(m, "duration"));
            medium->set_path(str(m, "path"));
        }
        for (const QJsonValue& t : n.value(QStringLiteral("tags")).toArray()) item->add_tags(t.toString().toStdString());
        item->set_attr(str(n, "attr"));
        item->set_is_collect(num(n, "is_collect"));
        item->set_todo_time(str(n, "todo_time"));
        item->set_status(num(n, "status"));
        item->set_create_time(num(n, "create_time"));
        item->set_update_time(num(n, "update_time"));
        item->set_is_todo(num(n, "is_todo"));
        item->set_type(num(n, "type"));
        item->set_parent_id(str(n, "parent_id"));
        for (const QJsonValue& q : n.value(QStringLiteral("block_quotes")).toArray()) {
            auto* quote = item->add_block_quotes();
            quote->set_unique_id(str(q.toObject(), "unique_id"));
            quote->set_quote_unique_id(str(q.toObject(), "quote_unique_id"));
        }
    }
    return finish(reply, notes, total, code);
}

QByteArray DevPull::userTag(const QJsonArray& tags, int total, int code) {
    pk_user_tag::PkUserTag reply;
    for (const QJsonValue& v : tags) {
        const QJsonObject t = v.toObject();
        auto* item = reply.add_data();
        item->set_name(str(t, "name"));
        item->set_is_pinned(num(t, "is_pinned"));
        item->set_update_time(num(t, "update_time"));
        item->set_create_time(num(t, "create_time"));
    }
    return finish(reply, tags, total, code);
}

std::optional<QByteArray> DevPull::emptyReply(const QString& path, int code) {
    // The whole path has to match. An empty optional tells the caller to answer this path in
    // another form.
    if (path == QLatin1String("/v1/pull/block")) return blockList({}, 0, code);
    if (path == QLatin1String("/v1/pull/tag")) return userTag({}, 0, code);
    return std::nullopt;
}
