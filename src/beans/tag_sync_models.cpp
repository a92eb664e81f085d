/*
 * Reads and writes the payloads that announce a new, pinned, renamed or deleted tag. Each model's
 * fromJson runs small key readers in sequence and stops at the first that fails, so `error`
 * describes one problem and no half-read model is returned. The rename and delete models share
 * readBlockContent for the notes they touch. Inside such a note the id is strict, but its content
 * is lenient.
 */
#include "beans/tag_sync_models.h"

#include "utils/lenient_json.h"
#include "utils/log_utils.h"

#include <QJsonArray>

using LenientJson::intOrNull;
using LenientJson::jsonValue;

namespace {

// Returns false so that a reader can record the reason and give up in a single return statement.
bool fail(QString* error, const QString& message) {
    if (error) *error = message;
    return false;
}

// A mandatory text key.
bool requireText(const QVariantMap& map, const QString& key, QString* out, QString* error) {
    // A missing key gives an invalid QVariant, whose type is not QString, so one check covers both
    // cases. Numbers are not converted to text, and empty text is accepted.
    const QVariant v = map.value(key);
    if (v.typeId() != QMetaType::QString) return fail(error, QStringLiteral("\"%1\" is missing or not text").arg(key));
    *out = v.toString();
    return true;
}

// A mandatory integer key: a number or its decimal text.
bool requireInt(const QVariantMap& map, const QString& key, qint64* out, QString* error) {
    // On failure `out` keeps its earlier value; the text "12" is read as 12.
    const auto n = intOrNull(map.value(key));
    if (!n) return fail(error, QStringLiteral("\"%1\" is missing or not an integer").arg(key));
    *out = *n;
    return true;
}

// An optional integer key; a value that is neither a number nor its text fails.
bool optionalInt(const QVariantMap& map, const QString& key, std::optional<qint64>* out, QString* error) {
    // An absent key is a success and leaves `out` untouched, which for a fresh model means empty.
    if (!LenientJson::has(map, key)) return true;
    *out = intOrNull(map.value(key));
    // The test is on the optional and not on the number in it, so a value of 0 passes.
    if (!*out) return fail(error, QStringLiteral("\"%1\" is not an integer").arg(key));
    return true;
}

// A missing or null list counts as no notes. One bad item fails the whole list; items appended
// before it remain in `out`, which does no harm because the callers then discard their model.
bool readBlockContent(const QVariantMap& map, QList<SyncTagAndContent>* out, QString* error) {
    const QVariant v = map.value(QStringLiteral("block_content"));
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() != QMetaType::QVariantList) return fail(error, QStringLiteral("\"block_content\" is not a list"));
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return fail(error, QStringLiteral("an item of \"block_content\" is not a map"));
        // The item's own reason is passed through `error` unchanged, so no second message is set
        // here.
        const auto parsed = SyncTagAndContent::fromJson(item.toMap(), error);
        if (!parsed) return false;
        out->append(*parsed);
    }
    return true;
}

QJsonArray blockContentJson(const QList<SyncTagAndContent>& items) {
    QJsonArray out;
    for (const SyncTagAndContent& item : items) out.append(item.toJson());
    return out;
}

}  // namespace

std::optional<SyncTagAndContent> SyncTagAndContent::fromJson(const QVariantMap& map, QString* error) {
    SyncTagAndContent s;
    const QVariant content = map.value(QStringLiteral("content"));
    if (isNotEmpty(content)) {
        // A separate error text keeps a content problem away from the caller's `error`. It is only
        // logged, and the note stays in the list with empty content, still identified by its id.
        QString contentError;
        if (const auto items = contentItemsOf(content, &contentError))
            s.content = *items;
        else
            LogUtils::e(QStringLiteral("SyncTagAndContent content ====>") + contentError);
    }
    if (!requireText(map, QStringLiteral("unique_id"), &s.uniqueId, error)) return std::nullopt;
    return s;
}

QJsonObject SyncTagAndContent::toJson() const {
    QJsonObject out{{QStringLiteral("unique_id"), uniqueId}};
    if (!content.isEmpty()) out.insert(QStringLiteral("content"), contentToJson(content));
    return out;
}

// For example, name "a" with create_time "5" and is_pinned 0 gives createTime 5 and isPinned 0,
// while isDeleted stays empty.
std::optional<TagManagerSyncModel> TagManagerSyncModel::fromJson(const QVariantMap& map, QString* error) {
    TagManagerSyncModel m;
    if (!requireInt(map, QStringLiteral("create_time"), &m.createTime, error)) return std::nullopt;
    if (!optionalInt(map, QStringLiteral("is_pinned"), &m.isPinned, error)) return std::nullopt;
    if (!optionalInt(map, QStringLiteral("is_deleted"), &m.isDeleted, error)) return std::nullopt;
    if (!requireText(map, QStringLiteral("name"), &m.name, error)) return std::nullopt;
    return m;
}

// "update_time" is written here although fromJson does not read it, so it does not survive a round
// trip.
QJsonObject TagManagerSyncModel::toJson() const {
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("is_pinned"), jsonValue(isPinned)},
                       {QStringLiteral("is_deleted"), jsonValue(isDeleted)},
                       {QStringLiteral("create_time"), createTime},
                       {QStringLiteral("update_time"), jsonValue(updateTime)}};
}

std::optional<TagRenameSyncModel> TagRenameSyncModel::fromJson(const QVariantMap& map, QString* error) {
    TagRenameSyncModel m;
    if (!requireText(map, QStringLiteral("old_name"), &m.oldName, error)) return std::nullopt;
    if (!requireText(map, QStringLiteral("new_name"), &m.newName, error)) return std::nullopt;
    if (!readBlockContent(map, &m.blockContent, error)) return std::nullopt;
    return m;
}

// "block_content" is written even without notes, as an empty list, which readBlockContent accepts
// again.
QJsonObject TagRenameSyncModel::toJson() const {
    return QJsonObject{{QStringLiteral("old_name"), oldName},
                       {QStringLiteral("new_name"), newName},
                       {QStringLiteral("block_content"), blockContentJson(blockContent)}};
}

std::optional<TagDeleteSyncModel> TagDeleteSyncModel::fromJson(const QVariantMap& map, QString* error) {
    TagDeleteSyncModel m;
    // The key is mandatory, so the member's default of 1 matters only for models built in code.
    // Any integer is accepted; the range is not checked here.
    if (!requireInt(map, QStringLiteral("is_only_delete"), &m.isOnlyDelete, error)) return std::nullopt;
    if (!requireText(map, QStringLiteral("name"), &m.name, error)) return std::nullopt;
    if (!readBlockContent(map, &m.blockContent, error)) return std::nullopt;
    return m;
}

QJsonObject TagDeleteSyncModel::toJson() const {
    return QJsonObject{{QStringLiteral("is_only_delete"), isOnlyDelete},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("block_content"), blockContentJson(blockContent)}};
}
