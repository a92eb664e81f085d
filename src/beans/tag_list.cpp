/*
 * Reads a tag from a table row or pulled JSON, writes both forms back, and applies the user's
 * local changes. toJson builds on toDBJson and then adjusts a few keys, so a new column added to
 * the row shows up in the JSON too. The three change methods alter their own fields and finish in
 * markChanged, which makes the tag pending; this happens in memory only.
 */
#include "beans/tag_list.h"

#include "utils/clock.h"
#include "utils/lenient_json.h"

using LenientJson::intOrNull;
using LenientJson::text;

namespace {
// A missing key reads as `absent`; a present value that does not parse is empty.
std::optional<qint64> intWithAbsent(const QVariantMap& map, const QString& key, qint64 absent) {
    if (!LenientJson::has(map, key)) return absent;
    return intOrNull(map.value(key));
}

// Row texts of numbers: the empty value is written as the text "null".
QString numberText(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}
}  // namespace

TagList TagList::fromJson(const QVariantMap& map) {
    TagList tag;
    tag.id = intOrNull(map.value(QStringLiteral("id")));
    tag.name = text(map.value(QStringLiteral("name")));
    tag.userId = text(map.value(QStringLiteral("userId")));
    tag.updateTime = intWithAbsent(map, QStringLiteral("update_time"), 0);
    tag.createTime = intWithAbsent(map, QStringLiteral("create_time"), 0);
    tag.status = intWithAbsent(map, QStringLiteral("status"), 1);
    tag.action = intWithAbsent(map, QStringLiteral("action"), 1);
    tag.isPinned = LenientJson::toInt(map.value(QStringLiteral("is_pinned")), 0);
    tag.isDeleted = LenientJson::toInt(map.value(QStringLiteral("is_deleted")), 0);
    if (LenientJson::has(map, QStringLiteral("sendState"))) {
        // Text that is not a number falls back to index 0, while an index that matches no state
        // becomes uploadSuccess, so such a tag is not treated as waiting to be sent.
        const qint64 index = LenientJson::toInt(map.value(QStringLiteral("sendState")), 0);
        tag.sendState = enumFromIndex<UploadStatusType>(index).value_or(UploadStatusType::uploadSuccess);
    } else {
        tag.sendState = UploadStatusType::uploadSuccess;
    }
    tag.originalName = text(map.value(QStringLiteral("original_name")));
    return tag;
}

// Times and status go into the row as text: 1700 becomes "1700" and an empty value "null", which
// fromJson reads back as empty because it is not a number. The id is left out.
QVariantMap TagList::toDBJson() const {
    QVariantMap row;
    row.insert(QStringLiteral("name"), LenientJson::rowValue(name));
    row.insert(QStringLiteral("update_time"), numberText(updateTime));
    row.insert(QStringLiteral("create_time"), numberText(createTime));
    row.insert(QStringLiteral("status"), numberText(status));
    row.insert(QStringLiteral("userId"), userId.isNull() ? QStringLiteral("null") : userId);
    row.insert(QStringLiteral("action"), LenientJson::rowValue(action));
    row.insert(QStringLiteral("is_pinned"), isPinned);
    row.insert(QStringLiteral("is_deleted"), isDeleted);
    row.insert(QStringLiteral("original_name"), LenientJson::rowValue(originalName));
    // An empty state is stored as 0 and cannot be told from the first enum state afterwards;
    // toJson overwrites this with null.
    row.insert(QStringLiteral("sendState"), qint64(sendState ? enumIndex(*sendState) : 0));
    return row;
}

QJsonObject TagList::toJson() const {
    QJsonObject out = LenientJson::toJsonObject(toDBJson());
    out.remove(QStringLiteral("original_name"));
    out.insert(QStringLiteral("id"), LenientJson::jsonValue(id));
    out.insert(QStringLiteral("sendState"),
               sendState ? QJsonValue(enumIndex(*sendState)) : QJsonValue(QJsonValue::Null));
    return out;
}

void TagList::markChanged(qint64 newAction) {
    action = newAction;
    // In the service's time: the tag pull weighs it against the service's stamps.
    updateTime = Clock::instance().serviceSeconds();
    sendState = UploadStatusType::notUpload;
}

// Swaps 1 and 0. Any other value is kept, yet the tag is still stamped and marked with action 3.
void TagList::pinnedTagOrCancel() {
    if (isPinned == 1)
        isPinned = 0;
    else if (isPinned == 0)
        isPinned = 1;
    markChanged(3);
}

void TagList::rename(const QString& newName) {
    // The old name must be saved before it is overwritten. Renaming "a" to "b" and then to "c"
    // leaves "b" here.
    originalName = name;
    name = newName;
    markChanged(4);
}

// Sets a flag on the record and leaves its other contents in place, so the deletion can still be
// sent by name.
void TagList::deleteTag() {
    isDeleted = 1;
    markChanged(1);
}
