/*
 * Turns the pushed map of a note into typed records and turns those back into JSON.
 * SyncInsertBlock::fromJson drives the reading and hands the items of the two nested lists to
 * Attachment and BlockTags. Only a bad "type" or undecodable "content" text rejects the payload;
 * other values of an unexpected shape are dropped or left empty, so one odd field does not cost
 * the whole note. Optional lists stay unset when the push does not carry them, and toJson then
 * leaves out their keys.
 */
#include "beans/sync_insert_block.h"

#include "constants/ui_cons.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"

using LenientJson::intOrNull;
using LenientJson::jsonValue;
using LenientJson::text;

namespace {
// The error pointer is optional for callers, so the message is stored only when there is a place
// for it.
void fail(QString* error, const QString& message) {
    if (error) *error = message;
}
}  // namespace

BlockTags BlockTags::fromJson(const QVariantMap& map) {
    BlockTags t;
    // The push names the note "file_id"; the JSON form of this record writes
    // "unique_id", so that is read too and a round trip keeps the id.
    t.uniqueId = LenientJson::has(map, QStringLiteral("file_id")) ? text(map.value(QStringLiteral("file_id")))
                                                                 : text(map.value(QStringLiteral("unique_id")));
    // A missing key gives 0, while a present value that is not an integer gives an empty action.
    // Neither equals 1 (add) or 2 (remove).
    t.action = LenientJson::has(map, QStringLiteral("action")) ? intOrNull(map.value(QStringLiteral("action"))) : 0;
    t.name = text(map.value(QStringLiteral("name")));
    return t;
}

QJsonObject BlockTags::toJson() const {
    return QJsonObject{{QStringLiteral("action"), jsonValue(action)},
                       {QStringLiteral("unique_id"), jsonValue(uniqueId)},
                       {QStringLiteral("name"), jsonValue(name)}};
}

Attachment Attachment::fromJson(const QVariantMap& map) {
    Attachment a;
    a.fileId = text(map.value(QStringLiteral("file_id")));
    // Unlike in BlockTags, a missing action stays empty here and is not turned into 0.
    a.action = intOrNull(map.value(QStringLiteral("action")));
    a.name = text(map.value(QStringLiteral("name")));
    a.size = intOrNull(map.value(QStringLiteral("size")));
    a.duration = intOrNull(map.value(QStringLiteral("duration")));
    a.path = text(map.value(QStringLiteral("path")));
    a.url = text(map.value(QStringLiteral("url")));
    return a;
}

QJsonObject Attachment::toJson() const {
    return QJsonObject{{QStringLiteral("file_id"), jsonValue(fileId)}, {QStringLiteral("action"), jsonValue(action)},
                       {QStringLiteral("name"), jsonValue(name)},      {QStringLiteral("size"), jsonValue(size)},
                       {QStringLiteral("duration"), jsonValue(duration)}, {QStringLiteral("path"), jsonValue(path)},
                       {QStringLiteral("url"), jsonValue(url)}};
}

std::optional<SyncInsertBlock> SyncInsertBlock::fromJson(const QVariantMap& map, QString* error) {
    SyncInsertBlock b;
    b.uniqueId = text(map.value(QStringLiteral("unique_id")));
    const auto type = intOrNull(map.value(QStringLiteral("type")));
    // A missing key arrives as an invalid QVariant and ends here as well, so the dereference below
    // has a value to work on.
    if (!type) {
        fail(error, QStringLiteral("sync_insert_block: \"type\" is not an integer"));
        return std::nullopt;
    }
    // The wire number is replaced by its name at this point, and toJson writes that name under the
    // same "type" key.
    b.type = UICons::getBlockTypeString(static_cast<int>(*type));

    const QVariant content = map.value(QStringLiteral("content"));
    // The list may come as JSON text or already decoded. Text that does not decode rejects the
    // note; a value of another type, or none, leaves content unset and reading goes on.
    if (content.typeId() == QMetaType::QString) {
        QString decodeError;
        const QVariantList list = LenientJson::listOf(content, &decodeError);
        // The error text decides, not the list: an empty list alone would look the same as the
        // valid text "[]".
        if (!decodeError.isEmpty()) {
            fail(error, QStringLiteral("sync_insert_block: \"content\" ") + decodeError);
            return std::nullopt;
        }
        b.content = list;
    } else if (content.typeId() == QMetaType::QVariantList) {
        b.content = content.toList();
    }

    const QVariant attr = map.value(QStringLiteral("attr"));
    // These three forms count as "no attributes" and pass without a log entry. Anything else that
    // is not a map is logged and dropped; that includes text such as "{}", since attr is not
    // decoded from text the way content is.
    const bool attrEmpty = !attr.isValid() || attr.isNull() ||
                           (attr.typeId() == QMetaType::QString && attr.toString().isEmpty());
    if (!attrEmpty) {
        if (attr.typeId() == QMetaType::QVariantMap)
            b.attr = LenientJson::toJsonObject(attr.toMap());
        else
            LogUtils::e(QStringLiteral("SyncInsertBlock attr ====>") + QStringLiteral("not a map") +
                        QStringLiteral(", ") + text(attr));
    }

    b.status = intOrNull(map.value(QStringLiteral("status")));
    b.isCollect = intOrNull(map.value(QStringLiteral("is_collect")));
    b.isTodo = intOrNull(map.value(QStringLiteral("is_todo")));
    b.shareParseTaskStatus = intOrNull(map.value(QStringLiteral("share_parse_task_status")));
    b.todoTime = text(map.value(QStringLiteral("todo_time")));

    const QVariant quotes = map.value(QStringLiteral("quotes"));
    if (quotes.typeId() == QMetaType::QVariantList) b.quotes = LenientJson::toJsonArray(quotes.toList());

    const QVariant attachment = map.value(QStringLiteral("attachment"));
    if (attachment.typeId() == QMetaType::QVariantList) {
        QList<Attachment> list;
        // An item that is not a map converts to an empty map, so it still yields a record. The
        // result therefore has as many entries as the pushed list.
        for (const QVariant& item : attachment.toList()) list.append(Attachment::fromJson(item.toMap()));
        b.attachment = list;
    }
    const QVariant blockTags = map.value(QStringLiteral("block_tags"));
    if (blockTags.typeId() == QMetaType::QVariantList) {
        QList<BlockTags> list;
        // As with attachments, a pushed empty list produces a set but empty optional, which
        // differs from a push without the key.
        for (const QVariant& item : blockTags.toList()) list.append(BlockTags::fromJson(item.toMap()));
        b.blockTags = list;
    }
    return b;
}

// The optional lists are written whenever they are set, even when empty, whereas attr is written
// only when it has entries. The remaining keys are written in every case.
QJsonObject SyncInsertBlock::toJson() const {
    QJsonObject out;
    out.insert(QStringLiteral("unique_id"), jsonValue(uniqueId));
    out.insert(QStringLiteral("type"), jsonValue(type));
    if (content) out.insert(QStringLiteral("content"), LenientJson::toJsonArray(*content));
    if (!attr.isEmpty()) out.insert(QStringLiteral("attr"), attr);
    out.insert(QStringLiteral("status"), jsonValue(status));
    out.insert(QStringLiteral("is_collect"), jsonValue(isCollect));
    out.insert(QStringLiteral("is_todo"), jsonValue(isTodo));
    out.insert(QStringLiteral("todo_time"), jsonValue(todoTime));
    out.insert(QStringLiteral("share_parse_task_status"), jsonValue(shareParseTaskStatus));
    if (attachment) {
        QJsonArray list;
        for (const Attachment& a : *attachment) list.append(a.toJson());
        out.insert(QStringLiteral("attachment"), list);
    }
    if (blockTags) {
        QJsonArray list;
        for (const BlockTags& t : *blockTags) list.append(t.toJson());
        out.insert(QStringLiteral("block_tags"), list);
    }
    if (quotes) out.insert(QStringLiteral("quotes"), *quotes);
    return out;
}
