#include "dev_pull.h"

#include "db/proto/pk_block_list.pb.h"
#include "dev_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

qint64 integer(const QJsonValue& v) {
    if (v.isString()) return v.toString().toLongLong();
    return v.toInteger();
}

std::string utf8(const QJsonValue& v) {
    if (v.isString()) return v.toString().toStdString();
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    return {};
}

void fill(pk_block_list::PkBlockList::PkBlockItem& item, const QJsonObject& note) {
    item.set_id(utf8(note.value("unique_id")));
    item.set_content(utf8(note.value("content")));
    for (const QJsonValue& v : note.value("attachment").toArray()) {
        const QJsonObject a = v.toObject();
        auto* m = item.add_attachment();
        m->set_file_id(utf8(a.value("file_id")));
        m->set_filename(utf8(a.value("name")));
        m->set_filesize(integer(a.value("size")));
        m->set_url(utf8(a.value("url")));
        m->set_file_duration(integer(a.value("duration")));
        m->set_path(utf8(a.value("path")));
    }
    for (const QJsonValue& t : note.value("tags").toArray()) item.add_tags(t.toString().toStdString());
    item.set_attr(utf8(note.value("attr")));
    item.set_is_collect(integer(note.value("is_collect")));
    item.set_todo_time(utf8(note.value("todo_time")));
    item.set_status(integer(note.value("status")));
    item.set_create_time(integer(note.value("create_time")));
    item.set_update_time(integer(note.value("update_time")));
    item.set_is_todo(integer(note.value("is_todo")));
    item.set_type(integer(note.value("type")));
    item.set_parent_id(utf8(note.value("parent_id")));
    for (const QJsonValue& v : note.value("block_quotes").toArray()) {
        auto* q = item.add_block_quotes();
        q->set_unique_id(utf8(v.toObject().value("unique_id")));
        q->set_quote_unique_id(utf8(v.toObject().value("quote_unique_id")));
    }
}

}  // namespace

namespace DevPull {

void install(DevServer& server) {
    server.setRoute("GET", QStringLiteral("/v1/pull/block"), [&server](const QString& userId, const DevHttpRequest& req) {
        const int page = std::max(1, req.query.queryItemValue(QStringLiteral("page")).toInt());
        const int size = std::clamp(req.query.queryItemValue(QStringLiteral("page_size")).toInt(), 1, 1000);
        const qint64 since = req.query.queryItemValue(QStringLiteral("pull_align_time")).toLongLong();
        pk_block_list::PkBlockList reply;
        reply.set_code(100);
        reply.set_msg("success");
        qint64 newest = 0;
        qint64 oldest = 0;
        for (const QJsonValue& v : server.store().notes(userId, since, (page - 1) * size, size)) {
            auto* item = reply.add_data();
            fill(*item, v.toObject());
            newest = std::max<qint64>(newest, item->update_time());
            oldest = oldest == 0 ? item->update_time() : std::min<qint64>(oldest, item->update_time());
        }
        reply.set_max_update_time(newest);
        reply.set_min_update_time(oldest);
        reply.set_total(reply.data_size());
        const std::string bytes = reply.SerializeAsString();
        return DevHttpResponse{200, "application/x-protobuf", QByteArray(bytes.data(), qsizetype(bytes.size())), {}};
    });
}

}  // namespace DevPull
