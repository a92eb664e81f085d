#include "db/proto/pull_reply.h"

#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>
#include <limits>

namespace {

template <typename Message>
std::optional<Message> decode(const QByteArray& bytes) {
    if (bytes.size() > std::numeric_limits<int>::max()) return std::nullopt;
    Message message;
    if (!message.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()))) return std::nullopt;
    return message;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

void putText(QJsonObject& out, const char* key, const std::string& value) {
    if (!value.empty()) out.insert(QLatin1String(key), qs(value));
}

// int64 values appear as their decimal text, as in the proto3 JSON form.
void putInt(QJsonObject& out, const char* key, google::protobuf::int64 value) {
    if (value != 0) out.insert(QLatin1String(key), QString::number(static_cast<qint64>(value)));
}

// The same map as toJson(...).toVariantMap(), built directly: a pulled page
// is 299 notes, and the JSON objects on the way cost more than the rest of
// the reading.
void putText(QVariantMap& out, const char* key, const std::string& value) {
    if (!value.empty()) out.insert(QLatin1String(key), qs(value));
}

void putInt(QVariantMap& out, const char* key, google::protobuf::int64 value) {
    if (value != 0) out.insert(QLatin1String(key), QString::number(static_cast<qint64>(value)));
}

QVariantMap toMap(const pk_block_list::PkBlockList::PkBlockItem::PkBlockMedium& medium) {
    QVariantMap out;
    putText(out, "file_id", medium.file_id());
    putText(out, "name", medium.filename());
    putInt(out, "size", medium.filesize());
    putText(out, "url", medium.url());
    putInt(out, "duration", medium.file_duration());
    putText(out, "path", medium.path());
    return out;
}

QVariantMap toMap(const pk_block_list::PkBlockList::PkBlockItem& item) {
    QVariantMap out;
    putText(out, "unique_id", item.id());
    putText(out, "content", item.content());
    if (item.attachment_size() > 0) {
        QVariantList list;
        list.reserve(item.attachment_size());
        for (const auto& medium : item.attachment()) list.append(toMap(medium));
        out.insert(QStringLiteral("attachment"), list);
    }
    if (item.tags_size() > 0) {
        QVariantList tags;
        tags.reserve(item.tags_size());
        for (const std::string& tag : item.tags()) tags.append(qs(tag));
        out.insert(QStringLiteral("tags"), tags);
    }
    putText(out, "attr", item.attr());
    putInt(out, "is_collect", item.is_collect());
    putText(out, "todo_time", item.todo_time());
    putInt(out, "status", item.status());
    putInt(out, "create_time", item.create_time());
    putInt(out, "update_time", item.update_time());
    putInt(out, "is_todo", item.is_todo());
    putInt(out, "type", item.type());
    putText(out, "parent_id", item.parent_id());
    if (item.block_quotes_size() > 0) {
        QVariantList quotes;
        quotes.reserve(item.block_quotes_size());
        for (const auto& quote : item.block_quotes()) {
            QVariantMap q;
            putText(q, "unique_id", quote.unique_id());
            putText(q, "quote_unique_id", quote.quote_unique_id());
            quotes.append(q);
        }
        out.insert(QStringLiteral("block_quotes"), quotes);
    }
    return out;
}

}  // namespace

namespace PullReply {

std::optional<pk_block_list::PkBlockList> decodeBlockList(const QByteArray& bytes) {
    return decode<pk_block_list::PkBlockList>(bytes);
}

std::optional<pk_user_tag::PkUserTag> decodeUserTag(const QByteArray& bytes) {
    return decode<pk_user_tag::PkUserTag>(bytes);
}

QJsonObject toJson(const pk_block_list::PkBlockList::PkBlockItem::PkBlockMedium& medium) {
    QJsonObject out;
    putText(out, "file_id", medium.file_id());
    putText(out, "name", medium.filename());
    putInt(out, "size", medium.filesize());
    putText(out, "url", medium.url());
    putInt(out, "duration", medium.file_duration());
    putText(out, "path", medium.path());
    return out;
}

QJsonObject toJson(const pk_block_list::BlockQuote& quote) {
    QJsonObject out;
    putText(out, "unique_id", quote.unique_id());
    putText(out, "quote_unique_id", quote.quote_unique_id());
    return out;
}

QJsonObject toJson(const pk_block_list::PkBlockList::PkBlockItem& item) {
    QJsonObject out;
    putText(out, "unique_id", item.id());
    putText(out, "content", item.content());
    if (item.attachment_size() > 0) {
        QJsonArray list;
        for (const auto& medium : item.attachment()) list.append(toJson(medium));
        out.insert(QStringLiteral("attachment"), list);
    }
    if (item.tags_size() > 0) {
        QJsonArray tags;
        for (const std::string& tag : item.tags()) tags.append(qs(tag));
        out.insert(QStringLiteral("tags"), tags);
    }
    putText(out, "attr", item.attr());
    putInt(out, "is_collect", item.is_collect());
    putText(out, "todo_time", item.todo_time());
    putInt(out, "status", item.status());
    putInt(out, "create_time", item.create_time());
    putInt(out, "update_time", item.update_time());
    putInt(out, "is_todo", item.is_todo());
    putInt(out, "type", item.type());
    putText(out, "parent_id", item.parent_id());
    if (item.block_quotes_size() > 0) {
        QJsonArray quotes;
        for (const auto& quote : item.block_quotes()) quotes.append(toJson(quote));
        out.insert(QStringLiteral("block_quotes"), quotes);
    }
    return out;
}

QJsonObject toJson(const pk_user_tag::PkUserTag::PkUserTagItem& item) {
    QJsonObject out;
    putText(out, "name", item.name());
    putInt(out, "is_pinned", item.is_pinned());
    putInt(out, "update_time", item.update_time());
    putInt(out, "create_time", item.create_time());
    return out;
}

QList<ContentBean> toContentBeans(const pk_block_list::PkBlockList& reply) {
    QList<ContentBean> notes;
    notes.reserve(reply.data_size());
    for (const auto& item : reply.data()) notes.append(ContentBean::fromJson(toMap(item)));
    return notes;
}

QList<TagList> toTagLists(const pk_user_tag::PkUserTag& reply) {
    QList<TagList> tags;
    tags.reserve(reply.data_size());
    for (const auto& item : reply.data()) tags.append(TagList::fromJson(toJson(item)));
    return tags;
}

}  // namespace PullReply
