/*
 * Reads a note from a loosely typed map and writes it back as a database row or a JSON object.
 * Reading goes through fromJson, which hands content, attr and attachments to readers that log a
 * bad value and leave the field alone. Both row forms come from writeRow, whose sequence of put
 * calls also defines the column order, while toJson is written separately and must be kept in step
 * by hand. searchStr is derived from content: reading content and writing a row refresh it, and
 * textCount and toJson use it as it stands.
 */
#include "beans/content_bean.h"

#include "constants/ui_cons.h"
#include "utils/app_storage_util.h"
#include "utils/date_format_util.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"
#include "utils/utils.h"

#include <QDateTime>

using LenientJson::has;
using LenientJson::intOrNull;
using LenientJson::rowValue;
using LenientJson::text;
using LenientJson::toInt;

namespace {

// Looks only at the outer value: the text "[]" has two characters and the number 0 is neither
// string nor list, so both count as present.
bool presentAndNotEmpty(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::QString) return !value.toString().isEmpty();
    if (value.typeId() == QMetaType::QVariantList) return !value.toList().isEmpty();
    return true;
}

// All or nothing: if the second of three entries is not a map, the loop stops, the error is logged
// and not even the first entry reaches the note. A value that is neither list nor text gives an
// empty list without an error.
void readAttachment(const QVariantMap& map, ContentBean& note) {
    const QVariant value = map.value(QStringLiteral("attachment"));
    if (!value.isValid() || value.isNull()) return;
    QString error;
    QVariantList list;
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QString)
        list = LenientJson::listOf(value, &error);
    QList<Media> media;
    for (const QVariant& item : list) {
        if (item.typeId() != QMetaType::QVariantMap) {
            error = QStringLiteral("an attachment is not a map");
            break;
        }
        media.append(Media::fromJson(item.toMap()));
    }
    if (!error.isEmpty()) {
        LogUtils::e(QStringLiteral("笔记附件解析报错: ") + error);
        return;
    }
    note.attachment = media;
}

// Unlike readAttachment, skips entries that are not maps and keeps the rest; JSON text is not
// parsed and gives an empty array.
QJsonArray listOfMaps(const QVariant& value) {
    QJsonArray out;
    if (value.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& item : value.toList())
        if (item.typeId() == QMetaType::QVariantMap) out.append(LenientJson::toJsonObject(item.toMap()));
    return out;
}

// An attachment list's JSON text as LenientJson::encode writes the list of
// Media::toJson objects (keys in QJsonObject's order, integers as decimal
// text), written directly: a pulled page writes one for every note with
// files. An attachment carrying meta information goes the document's way.
void appendText(QString& out, QLatin1String key, const QString& value, bool nullWhenNull = true) {
    // The key argument brings its own comma, quotes and colon, so only the value is added here.
    out += key;
    if (nullWhenNull && value.isNull())
        out += QLatin1String("null");
    else
        LenientJson::appendQuoted(out, value);
}

void appendInt(QString& out, QLatin1String key, const std::optional<qint64>& value) {
    out += key;
    if (value)
        out += QString::number(*value);
    else
        out += QLatin1String("null");
}

// One attachment with meta information sends the whole list through Media::toJson, so a single
// text never mixes the two ways of writing. Past that loop no entry has any, which is why
// meta_info can be a fixed null below. A field added to Media::toJson must also be added here, at
// its sorted place among the keys, or the two ways give different text.
QString attachmentsJsonText(const QList<Media>& media) {
    for (const Media& m : media) {
        if (!m.metaInfo.isUndefined() && !m.metaInfo.isNull()) {
            QJsonArray list;
            for (const Media& each : media) list.append(each.toJson());
            return LenientJson::encode(list);
        }
    }
    QString out;
    // A guess at the length per attachment that saves reallocations; longer text still fits, as
    // the string grows.
    out.reserve(media.size() * 256);
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < media.size(); ++i) {
        const Media& m = media.at(i);
        if (i > 0) out += QLatin1Char(',');
        appendInt(out, QLatin1String("{\"action\":"), m.action);
        // The false sends a null create time through appendQuoted like any other string, where the
        // other text fields write a bare null.
        appendText(out, QLatin1String(",\"create_time\":"), m.createTime, false);
        appendInt(out, QLatin1String(",\"file_duration\":"), m.duration);
        appendText(out, QLatin1String(",\"id\":"), m.id);
        appendInt(out, QLatin1String(",\"isTranslationText\":"), m.isTranslationText);
        appendText(out, QLatin1String(",\"locationPath\":"), m.locationPath);
        appendText(out, QLatin1String(",\"locationThumbPath\":"), m.locationThumbPath);
        out += QLatin1String(",\"meta_info\":null");
        appendText(out, QLatin1String(",\"name\":"), m.name);
        appendText(out, QLatin1String(",\"path\":"), m.path);
        appendInt(out, QLatin1String(",\"size\":"), m.size);
        appendText(out, QLatin1String(",\"translationText\":"), m.translationText);
        appendText(out, QLatin1String(",\"url\":"), m.url);
        out += QLatin1Char('}');
    }
    out += QLatin1Char(']');
    return out;
}

// Times are held in whole seconds and QDateTime wants milliseconds, so 1700000000 becomes
// 1700000000000. An empty time counts as 0 and shows as the start of 1970 in UTC, shifted to the
// local zone.
QString localTime(const std::optional<qint64>& seconds, QString (*format)(const QDateTime&)) {
    return format(QDateTime::fromMSecsSinceEpoch(seconds.value_or(0) * 1000));
}

}  // namespace

// "content": a list, or the JSON text of one; "null" is an empty list.
void ContentBean::readContentValue(const QVariant& value) {
    QString error;
    const auto items = contentItemsOf(value, &error);
    if (!items) {
        LogUtils::e(QStringLiteral("笔记文本解析报错: ") + error + QLatin1Char(' ') + uniqueId + QLatin1Char(' ') +
                    text(value));
        return;
    }
    // Content and its plain text are replaced together, and only after the whole value was read,
    // so a failed read leaves both as they were.
    content = *items;
    searchStr = getCopyValue(*items);
}

void ContentBean::readAttrValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return;
    // Empty text means no attributes; the check above lets it through, and it should not reach the
    // parser and the error log.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) return;
    QString error;
    const QVariantMap map = LenientJson::mapOf(value, &error);
    if (!error.isEmpty()) {
        LogUtils::e(QStringLiteral("attr ====>") + error + QStringLiteral(", ") + text(value));
        return;
    }
    attr = LenientJson::toJsonObject(map);
}

namespace {
// The rows read together are one user's: they share one copy of its id (a
// list of 40,000 notes would otherwise hold 40,000 copies).
QString sharedUserId(const QString& id) {
    // QString shares its buffer between copies, so returning last for each equal id gives all
    // those notes one buffer. Being per thread, it needs no lock; rows that alternate between
    // users still get correct ids but share less.
    thread_local QString last;
    // QString compares null and empty as equal, so without this return an empty id could come back
    // as the null that last starts with.
    if (id.isEmpty()) return id;  // null and empty stay apart
    if (id != last) last = id;
    return last;
}
}  // namespace

ContentBean ContentBean::fromJson(const QVariantMap& map) {
    ContentBean note;
    // The member starts as uploadSuccess, which would make a map without the key look like an
    // uploaded note.
    note.isUploadSuccess.reset();  // stays empty unless the map says

    // Maps that carry only unique_id get it as their row identity as well.
    note.id = has(map, QStringLiteral("id")) ? text(map.value(QStringLiteral("id")))
                                             : text(map.value(QStringLiteral("unique_id")));
    // A map without an owner is given the user id held in the app's storage.
    note.userId = sharedUserId(has(map, QStringLiteral("userId"))
                                   ? text(map.value(QStringLiteral("userId")))
                                   : AppStorageUtil::getString(QStringLiteral("userId"), QString("")));
    note.isPinned = toInt(map.value(QStringLiteral("is_pinned")), 0);
    note.uniqueId = text(map.value(QStringLiteral("unique_id")));
    // Equal on local and pulled notes: one string serves both.
    if (!note.uniqueId.isEmpty() && note.uniqueId == note.id) note.uniqueId = note.id;
    // Must come after uniqueId is set, since readContentValue names the note by it in the log.
    // Missing or empty content skips the reader, so content and searchStr stay empty and nothing
    // is logged.
    if (presentAndNotEmpty(map.value(QStringLiteral("content")))) note.readContentValue(map.value(QStringLiteral("content")));
    note.parentId = text(map.value(QStringLiteral("parent_id")));
    note.createTime = toInt(map.value(QStringLiteral("create_time")), 0);
    note.fileDuration = toInt(map.value(QStringLiteral("file_duration")), 0);
    note.updateTime = toInt(map.value(QStringLiteral("update_time")), 0);
    // Falls back to 1, a live note, where most flags around it fall back to 0.
    note.status = toInt(map.value(QStringLiteral("status")), 1);
    note.isCollect = toInt(map.value(QStringLiteral("is_collect")), 0);
    note.isTodo = toInt(map.value(QStringLiteral("is_todo")), 0);
    note.isToBottom = toInt(map.value(QStringLiteral("is_toBottom")), 0);
    note.isDownloadSuccess = toInt(map.value(QStringLiteral("isDownloadSuccess")), 0);
    // An index outside the enumeration gives no value and is read as unthing, so noteStatus is
    // never empty after fromJson.
    note.noteStatus = enumFromIndex<BlockActiveType>(toInt(map.value(QStringLiteral("noteStatus")), 0))
                          .value_or(BlockActiveType::unthing);
    if (map.contains(QStringLiteral("isUploadSuccess")))
        note.isUploadSuccess = uploadStatusFromIndex(map.value(QStringLiteral("isUploadSuccess")));
    note.isPlaying = false;

    // Only a real list: the row holds tags as JSON text, which is not read
    // back (tag links live in their own table).
    const QVariant tags = map.value(QStringLiteral("tags"));
    if (tags.typeId() == QMetaType::QVariantList || tags.typeId() == QMetaType::QStringList)
        for (const QVariant& t : tags.toList()) note.tags.append(text(t));

    readAttachment(map, note);
    // Fills blockQuotes, not quotes: the latter belongs to newly written notes and is not read
    // from a map.
    if (map.contains(QStringLiteral("block_quotes"))) note.blockQuotes = listOfMaps(map.value(QStringLiteral("block_quotes")));
    note.readAttrValue(map.value(QStringLiteral("attr")));

    note.isTranslationText = TransTextingExt::fromStatus(toInt(map.value(QStringLiteral("isTranslationText")), 0));
    note.isParse = Utils::getKeyByValue(map.value(QStringLiteral("isParse")));
    note.isShowParseFail = toInt(map.value(QStringLiteral("isShowParseFail")), 1);
    note.voiceConvertText = text(map.value(QStringLiteral("voiceConvertText")));
    // Kept as the raw number so that a code unknown here is written back unchanged; polishState()
    // interprets it.
    note.polishStateCode = toInt(map.value(QStringLiteral("polishState")), 0);
    note.type = UICons::getBlockTypeString(static_cast<int>(toInt(map.value(QStringLiteral("type")), 0)));
    return note;
}

// The one writer of a note's row: toDBJson() collects it by name, toDBRow()
// in the order of rowColumns(), so the two forms cannot drift apart.
template <typename Put>
void ContentBean::writeRow(Put&& put) {
    // The order of the put calls is the column order, and each column must be put exactly once
    // whatever the note holds. A put that depended on a value would shift the later values of
    // toDBRow() against rowColumns(), which is taken from an empty note.
    put(QStringLiteral("content"), content.isEmpty() ? QVariant() : QVariant(contentJsonText(content)));
    put(QStringLiteral("id"), rowValue(id));
    put(QStringLiteral("parent_id"), rowValue(parentId));
    put(QStringLiteral("is_pinned"), isPinned);
    put(QStringLiteral("userId"), rowValue(userId));
    put(QStringLiteral("type"), UICons::getBlockTypeInt(type.isNull() ? QString("") : type));
    put(QStringLiteral("unique_id"), rowValue(uniqueId));
    // No tags are stored as the four-letter text null, not as a database null; toJson() writes a
    // real JSON null instead.
    put(QStringLiteral("tags"), tags.isEmpty() ? QStringLiteral("null") : LenientJson::encode(tags));
    put(QStringLiteral("isUploadSuccess"), isUploadSuccess ? QVariant(qint64(enumIndex(*isUploadSuccess))) : QVariant());
    put(QStringLiteral("create_time"), rowValue(createTime));
    put(QStringLiteral("file_duration"), rowValue(fileDuration));
    put(QStringLiteral("update_time"), rowValue(updateTime));
    // The row fills an empty status or flag with its default, while toJson() passes the empty
    // value on.
    put(QStringLiteral("status"), status.value_or(1));
    put(QStringLiteral("is_collect"), isCollect.value_or(0));
    put(QStringLiteral("is_todo"), isTodo.value_or(0));
    put(QStringLiteral("is_toBottom"), isToBottom.value_or(0));
    put(QStringLiteral("isParse"), qint64(enumIndex(isParse.value_or(IsParse::unParse))));
    put(QStringLiteral("isShowParseFail"), isShowParseFail.value_or(1));
    // Both branches put searchStr at the same position, so the column count stays fixed. Without
    // content the column is null, but the member keeps its text.
    if (!content.isEmpty()) {
        searchStr = getCopyValue(content);
        put(QStringLiteral("searchStr"), searchStr);
    } else {
        put(QStringLiteral("searchStr"), QVariant());
    }
    put(QStringLiteral("noteStatus"), qint64(enumIndex(noteStatus.value_or(BlockActiveType::unthing))));
    put(QStringLiteral("isDownloadSuccess"), rowValue(isDownloadSuccess));
    put(QStringLiteral("attr"), attr.isEmpty() ? QVariant() : QVariant(LenientJson::encode(attr)));
    put(QStringLiteral("attachment"), attachment.isEmpty() ? QVariant() : QVariant(attachmentsJsonText(attachment)));
    put(QStringLiteral("isTranslationText"),
        isTranslationText ? QVariant(qint64(enumIndex(*isTranslationText))) : QVariant());
    put(QStringLiteral("voiceConvertText"), rowValue(voiceConvertText));
    put(QStringLiteral("polishState"), rowValue(polishStateCode));
}

// Not const, because writeRow may refresh searchStr. QVariantMap sorts by key, so use toDBRow()
// where position matters.
QVariantMap ContentBean::toDBJson() {
    QVariantMap row;
    writeRow([&row](const QString& column, const QVariant& value) { row.insert(column, value); });
    return row;
}

// Built once, on the first call, by running writeRow on an empty note and keeping only the names;
// the static's initialisation is thread-safe, and later calls return the same list.
const QStringList& ContentBean::rowColumns() {
    static const QStringList columns = [] {
        QStringList names;
        ContentBean().writeRow([&names](const QString& column, const QVariant&) { names << column; });
        return names;
    }();
    return columns;
}

// Holds values without names, so it must be bound to a statement whose columns were listed from
// rowColumns().
QVariantList ContentBean::toDBRow() {
    QVariantList row;
    row.reserve(rowColumns().size());
    writeRow([&row](const QString&, const QVariant& value) { row.append(value); });
    return row;
}

// Leaves out content and attachment when they are empty, but writes most other empty fields as
// null. State such as isHover, quotes, blockQuotes and appendRecords is not written, so it does
// not survive a trip through JSON and fromJson.
QJsonObject ContentBean::toJson() const {
    using LenientJson::jsonValue;
    QJsonObject out;
    if (!content.isEmpty()) out.insert(QStringLiteral("content"), contentToJson(content));
    out.insert(QStringLiteral("id"), jsonValue(id));
    out.insert(QStringLiteral("userId"), jsonValue(userId));
    out.insert(QStringLiteral("parent_id"), jsonValue(parentId));
    out.insert(QStringLiteral("is_pinned"), isPinned);
    out.insert(QStringLiteral("type"), UICons::getBlockTypeInt(type.isNull() ? QString("") : type));
    out.insert(QStringLiteral("unique_id"), jsonValue(uniqueId));
    out.insert(QStringLiteral("tags"), tags.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonArray::fromStringList(tags));
    out.insert(QStringLiteral("isUploadSuccess"),
               isUploadSuccess ? QJsonValue(enumIndex(*isUploadSuccess)) : QJsonValue(QJsonValue::Null));
    out.insert(QStringLiteral("create_time"), jsonValue(createTime));
    out.insert(QStringLiteral("file_duration"), jsonValue(fileDuration));
    out.insert(QStringLiteral("update_time"), jsonValue(updateTime));
    out.insert(QStringLiteral("status"), jsonValue(status));
    out.insert(QStringLiteral("is_collect"), jsonValue(isCollect));
    out.insert(QStringLiteral("is_todo"), jsonValue(isTodo));
    out.insert(QStringLiteral("is_toBottom"), jsonValue(isToBottom));
    out.insert(QStringLiteral("searchStr"), jsonValue(searchStr));
    out.insert(QStringLiteral("attr"), attr.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(attr));
    out.insert(QStringLiteral("isParse"), enumIndex(isParse.value_or(IsParse::unParse)));
    out.insert(QStringLiteral("isShowParseFail"), isShowParseFail.value_or(1));
    out.insert(QStringLiteral("isDownloadSuccess"), jsonValue(isDownloadSuccess));
    out.insert(QStringLiteral("noteStatus"), enumIndex(noteStatus.value_or(BlockActiveType::unthing)));
    out.insert(QStringLiteral("isTranslationText"),
               isTranslationText ? QJsonValue(enumIndex(*isTranslationText)) : QJsonValue(QJsonValue::Null));
    if (!attachment.isEmpty()) {
        QJsonArray media;
        for (const Media& m : attachment) media.append(m.toJson());
        out.insert(QStringLiteral("attachment"), media);
    }
    out.insert(QStringLiteral("voiceConvertText"), jsonValue(voiceConvertText));
    out.insert(QStringLiteral("polishState"), jsonValue(polishStateCode));
    return out;
}

QString ContentBean::getCreateTime() const {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(createTime.value_or(0) * 1000);
    return DateFormatUtil::formatYMDHMS(at) + QLatin1Char(' ') + DateFormatUtil::getWeekDay(at);
}

QString ContentBean::getCreateTimeYMDHM() const {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(createTime.value_or(0) * 1000);
    return DateFormatUtil::formatYMDHM(at) + QLatin1Char(' ') + DateFormatUtil::getWeekDay(at);
}

QString ContentBean::getUpdateTime() const { return localTime(updateTime, &DateFormatUtil::formatYMDHM); }

// Counts UTF-16 units of searchStr, so a character outside the basic plane, such as most emoji,
// counts as two.
int ContentBean::textCount() const {
    return static_cast<int>(Utils::removeWhitespaceAndNewlines(searchStr).size());
}

PolishStateEnum ContentBean::polishState() const {
    // The flag in attr outranks the stored code: a note with code 3 and this flag still reads as
    // complete. Only a JSON true matches; the number 1, the text "true" or a missing key falls
    // through to the code.
    if (attr.value(QStringLiteral("isPolishSuccess")) == QJsonValue(true)) return PolishStateEnum::polishComplete;
    // An empty code counts as 0, and it ends as notStart together with any number outside 1 to 3.
    switch (polishStateCode.value_or(0)) {
    case 1: return PolishStateEnum::polishUnderway;
    case 2: return PolishStateEnum::polishComplete;
    case 3: return PolishStateEnum::polishError;
    default: return PolishStateEnum::notStart;
    }
}
