/*
 * Builds the JSON of a note upload and the tag items that go into it. Optional parts are left out
 * when empty, while the flags are written in every case.
 */
#include "beans/upload_block.h"

#include "utils/date_format_util.h"
#include "utils/lenient_json.h"

QJsonObject UploadBlock::toJson() const {
    QJsonObject out;
    out.insert(QStringLiteral("unique_id"), uniqueId);
    if (!parentId.isEmpty()) out.insert(QStringLiteral("parent_id"), parentId);
    out.insert(QStringLiteral("content"), content);
    // For a note whose link is being parsed, the last insert replaces this number with "text";
    // that works only because it comes later.
    out.insert(QStringLiteral("type"), type);
    if (!attachment.isEmpty()) out.insert(QStringLiteral("attachment"), attachment);
    out.insert(QStringLiteral("status"), status);
    out.insert(QStringLiteral("is_collect"), isCollect);
    out.insert(QStringLiteral("is_todo"), isTodo);
    // The struct has no field for this key, so the same text is sent even when isTodo is 1.
    out.insert(QStringLiteral("todo_time"), QStringLiteral(""));
    out.insert(QStringLiteral("create_time"), createTime);
    if (!blockTags.isEmpty()) out.insert(QStringLiteral("block_tags"), blockTags);
    if (!quotes.isEmpty()) out.insert(QStringLiteral("quotes"), quotes);
    // An empty state counts as unParse, so "is_parse" is present in each request.
    const IsParse parse = isParse.value_or(IsParse::unParse);
    out.insert(QStringLiteral("is_parse"), enumIndex(parse));
    // While its link is being extracted the server takes the note as text.
    if (parse == IsParse::parse) out.insert(QStringLiteral("type"), QStringLiteral("text"));
    return out;
}

QString UploadBlock::toJsonText() const { return LenientJson::encode(toJson()); }

QJsonArray UploadBlock::makeBlockTags(const QStringList& names, const QString& uniqueId) {
    // Read once, so that the items of one call share the same stamp.
    const qint64 now = DateFormatUtil::getMilliSecondsSinceEpoch();
    QJsonArray items;
    QStringList seen;
    for (const QString& name : names) {
        // Names are compared exactly, including case: "a", "b", "a" gives two items, "a" and "b".
        if (seen.contains(name)) continue;
        seen.append(name);
        items.append(QJsonObject{{QStringLiteral("action"), 1},
                                 {QStringLiteral("create_time"), now},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("unique_id"), uniqueId}});
    }
    return items;
}
