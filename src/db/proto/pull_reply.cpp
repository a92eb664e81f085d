#include "db/proto/pull_reply.h"

#include "constants/ui_cons.h"
#include "utils/app_storage_util.h"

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

// One writer for both forms a pulled note is read into: JSON objects (what
// the tests and the replies' logs compare) and variant maps, built directly
// for the merge, since a pulled page is 299 notes and the JSON objects on the
// way cost more than the rest of the reading.
template <typename Map>
void putText(Map& out, const char* key, const std::string& value) {
    if (!value.empty()) out.insert(QLatin1String(key), qs(value));
}

// int64 values appear as their decimal text, as in the proto3 JSON form.
template <typename Map>
void putInt(Map& out, const char* key, google::protobuf::int64 value) {
    if (value != 0) out.insert(QLatin1String(key), QString::number(static_cast<qint64>(value)));
}

// QJsonArray has no reserve(); the variant lists of a page are worth it.
template <typename List>
void reserve(List& list, int n) {
    if constexpr (requires { list.reserve(n); }) list.reserve(n);
}

template <typename Map>
Map mediumFields(const pk_block_list::PkBlockList::PkBlockItem::PkBlockMedium& medium) {
    Map out;
    putText(out, "file_id", medium.file_id());
    putText(out, "name", medium.filename());
    putInt(out, "size", medium.filesize());
    putText(out, "url", medium.url());
    putInt(out, "duration", medium.file_duration());
    putText(out, "path", medium.path());
    return out;
}

template <typename Map>
Map quoteFields(const pk_block_list::BlockQuote& quote) {
    Map out;
    putText(out, "unique_id", quote.unique_id());
    putText(out, "quote_unique_id", quote.quote_unique_id());
    return out;
}

template <typename Map, typename List>
Map itemFields(const pk_block_list::PkBlockList::PkBlockItem& item) {
    Map out;
    putText(out, "unique_id", item.id());
    putText(out, "content", item.content());
    if (item.attachment_size() > 0) {
        List list;
        reserve(list, item.attachment_size());
        for (const auto& medium : item.attachment()) list.append(mediumFields<Map>(medium));
        out.insert(QStringLiteral("attachment"), list);
    }
    if (item.tags_size() > 0) {
        List tags;
        reserve(tags, item.tags_size());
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
        List quotes;
        reserve(quotes, item.block_quotes_size());
        for (const auto& quote : item.block_quotes()) quotes.append(quoteFields<Map>(quote));
        out.insert(QStringLiteral("block_quotes"), quotes);
    }
    return out;
}

// A text field as the map form gives it to the reader: an empty one is absent (null).
QString textOrNull(const std::string& value) { return value.empty() ? QString() : qs(value); }

// One pulled note as ContentBean::fromJson reads its map form (the same
// record, defaults included), filled field by field: a page is 299 notes,
// and a map of variants per note cost more than the rest of the reading.
ContentBean toContentBean(const pk_block_list::PkBlockList::PkBlockItem& item, const QString& signedInUser) {
    ContentBean note;
    note.isUploadSuccess.reset();
    note.uniqueId = textOrNull(item.id());
    note.id = note.uniqueId;
    note.userId = signedInUser;
    if (!item.content().empty()) note.readContentValue(qs(item.content()));
    note.isPinned = 0;
    note.parentId = textOrNull(item.parent_id());
    note.createTime = item.create_time();
    note.fileDuration = 0;
    note.updateTime = item.update_time();
    note.status = item.status() != 0 ? item.status() : 1;
    note.isCollect = item.is_collect();
    note.isTodo = item.is_todo();
    note.isToBottom = 0;
    note.isDownloadSuccess = 0;
    note.noteStatus = BlockActiveType::unthing;
    note.isPlaying = false;
    note.tags.reserve(item.tags_size());
    for (const std::string& tag : item.tags()) note.tags.append(qs(tag));
    note.attachment.reserve(item.attachment_size());
    for (const auto& medium : item.attachment()) note.attachment.append(Media::fromJson(mediumFields<QVariantMap>(medium)));
    for (const auto& quote : item.block_quotes()) note.blockQuotes.append(quoteFields<QJsonObject>(quote));
    if (!item.attr().empty()) note.readAttrValue(qs(item.attr()));
    note.isTranslationText = TransTextingExt::fromStatus(qint64(0));
    note.isParse = IsParse::unParse;
    note.isShowParseFail = 1;
    note.polishStateCode = 0;
    note.type = UICons::getBlockTypeString(static_cast<int>(item.type()));
    return note;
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
    return mediumFields<QJsonObject>(medium);
}

QJsonObject toJson(const pk_block_list::BlockQuote& quote) {
    return quoteFields<QJsonObject>(quote);
}

QJsonObject toJson(const pk_block_list::PkBlockList::PkBlockItem& item) {
    return itemFields<QJsonObject, QJsonArray>(item);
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
    // What fromJson reads for a map without a user: the signed-in one.
    const QString user = AppStorageUtil::getString(QStringLiteral("userId"), QString(""));
    for (const auto& item : reply.data()) notes.append(toContentBean(item, user));
    return notes;
}

QList<TagList> toTagLists(const pk_user_tag::PkUserTag& reply) {
    QList<TagList> tags;
    tags.reserve(reply.data_size());
    for (const auto& item : reply.data()) tags.append(TagList::fromJson(toJson(item)));
    return tags;
}

}  // namespace PullReply
