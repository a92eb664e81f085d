// The second half of GetVideoVoiceHelper: a result applied to its note,
// stored and sent.
#include "extraction/get_video_voice_helper.h"
#include "offline/note_sync_state.h"
#include "offline/offline_edit.h"

#include "utils/lenient_json.h"
#include "config/model_creator.h"
#include "extraction/parse_task.h"
#include "constants/ui_cons.h"
#include "db/content_utils.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/clock.h"
#include "extraction/extraction_internal.h"
#include "extraction/extraction_rules.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

#include <QJsonArray>

using namespace ExtractionInternal;

namespace {

qint64 nowSeconds() { return Clock::instance().nowSeconds(); }

QStringList distinct(const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        if (!name.isEmpty() && !out.contains(name)) out << name;
    return out;
}

// A result succeeded when it brought files or text.
bool succeeded(const std::optional<ParseTaskResult>& result) {
    if (!result) return false;
    const bool files = result->resources && !result->resources->isEmpty();
    const bool text = result->content && !result->content->content.isEmpty();
    return files || text;
}

// The result's change of the note; answers the note's new tag names.
QStringList apply(ContentBean& note, const std::optional<ParseTaskResult>& result, qint64 now) {
    QStringList names;
    if (succeeded(result)) {
        QList<Media> files;
        for (const Resources& resource : result->resources.value_or(QList<Resources>{}))
            if (resource.attachment) files.append(ExtractionRules::safeAttachment(*resource.attachment, resource.resources));
        note.attachment = files;
        if (result->content && !result->content->content.isEmpty()) {
            // The extracted text takes the place of the pasted one, and its
            // plain text the place of the pasted one's in searches.
            note.content = ExtractionRules::safeContent(result->content->content);
            note.searchStr = result->content->searchStr;
            names = distinct(result->content->tags);
            note.tags = names;
        }
        note.type = result->type;
        note.isParse = IsParse::parseSuccess;
    } else {
        // The pasted text stays, so the user sees what failed.
        note.isParse = IsParse::parseFail;
        note.attachment.clear();
    }
    // The result's text goes out as "update_content" from here on.
    NoteSyncState::apply(note, NoteSyncState::Event::sendStarted);
    note.updateTime = now;
    return names;
}

// The note's tag links become the maps.
void writeLinks(db::Connection& c, const QString& uniqueId, const QString& user, const QList<QVariantMap>& maps) {
    DBManager& db = DBManager::instance();
    db.deleteWhere(c, DbTables::blockTag, {{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("userId"), user}});
    db::Rows rows;
    for (const QVariantMap& m : maps)
        rows.append({{QStringLiteral("action"), m.value(QStringLiteral("action"))},
                     {QStringLiteral("name"), m.value(QStringLiteral("name"))},
                     {QStringLiteral("status"), 0},
                     {QStringLiteral("unique_id"), uniqueId},
                     {QStringLiteral("userId"), user}});
    if (!rows.isEmpty()) db.insertRows(c, DbTables::blockTag, rows);
}

// The note's file rows become the result's files, held by the service (as
// a pull writes them): the offline replay and every later form of the note
// read its files from these rows, not from the note's own list.
void writeFiles(db::Connection& c, const ContentBean& note, const QString& user) {
    DBManager& db = DBManager::instance();
    db.deleteWhere(c, DbTables::noteFile, {{QStringLiteral("unique_id"), note.uniqueId}, {QStringLiteral("userId"), user}});
    db::Rows rows = ContentUtils::updataFileNoteList(note.uniqueId, note.attachment, user);
    for (db::Row& row : rows) row.insert(QStringLiteral("action"), 0);
    if (!rows.isEmpty()) db.insertRows(c, DbTables::noteFile, rows);
}

// The result's text takes the place of the note's, and its tags the place
// of the note's tags: a tag the service may hold on the note (one the user
// gave the waiting note) goes as a removal with the result, or the service
// and the user's other devices would keep it; one never sent just goes.
QList<QVariantMap> droppedLinks(db::Connection& c, const QString& uniqueId, const QString& user,
                                const QList<QVariantMap>& kept, qint64 now) {
    QStringList names;
    for (const QVariantMap& m : kept) names << m.value(QStringLiteral("name")).toString();
    QList<QVariantMap> out;
    const db::Rows links = c.select(
        QStringLiteral("SELECT name, action FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND userId = ? ORDER BY id"),
        {uniqueId, user});
    for (const db::Row& link : links) {
        const QString name = link.value(QStringLiteral("name")).toString();
        if (name.isEmpty() || names.contains(name) || link.value(QStringLiteral("action")).toInt() == 1) continue;
        names << name;
        out.append({{QStringLiteral("action"), 2},
                    {QStringLiteral("create_time"), now},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("unique_id"), uniqueId}});
    }
    return out;
}

// A tag row for each name the user has none of, with the map's action.
void writeMissingTags(db::Connection& c, const QString& user, const QList<QVariantMap>& maps) {
    for (const QVariantMap& m : maps) {
        const QString name = m.value(QStringLiteral("name")).toString();
        const db::Rows existing =
            c.select(QStringLiteral("SELECT id FROM TABLE_TAG_LIST WHERE name = ? AND userId = ? LIMIT 1"), {name, user});
        if (!existing.isEmpty()) continue;
        const qint64 action = LenientJson::toInt(m.value(QStringLiteral("action")), 0);
        DBManager::instance().insertRow(c, DbTables::tagList, ModelCreator::createTagModel(name, action).toDBJson());
    }
}

NoteSyncState::TagChanges sentTagChanges(const QList<QVariantMap>& maps) {
    NoteSyncState::TagChanges out;
    for (const QVariantMap& m : maps)
        out.append({m.value(QStringLiteral("name")).toString(), int(LenientJson::toInt(m.value(QStringLiteral("action")), 1))});
    return out;
}

std::optional<ContentBean> storedNote(const ContentBean& note) {
    const db::Rows rows = DBActionHelper::findOne(DbTables::noteList, ownRow(note));
    if (rows.isEmpty()) return std::nullopt;
    return ContentBean::fromJson(rows.first());
}

}  // namespace

QList<QVariantMap> GetVideoVoiceHelper::tagMaps(const QStringList& names, const QString& uniqueId, qint64 now) {
    QList<QVariantMap> maps;
    for (const QString& name : distinct(names))
        maps.append({{QStringLiteral("action"), 1},
                     {QStringLiteral("create_time"), now},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("unique_id"), uniqueId}});
    return maps;
}

void GetVideoVoiceHelper::syncParse(const QJsonObject& result, qint64 time, QObject* context,
                                    Completion<std::optional<ContentBean>> done) {
    Q_UNUSED(context);
    const std::optional<ContentBean> note = syncParse(result, time);
    if (done) done(note);
}

std::optional<ContentBean> GetVideoVoiceHelper::syncParse(const QJsonObject& result, qint64 time) {
    Q_UNUSED(time);  // the note is stamped with the moment it is applied
    const QString user = userId();
    const QString uniqueId = LenientJson::text(result.value(QStringLiteral("unique_id")).toVariant());
    if (user.isEmpty() || uniqueId.isEmpty()) return std::nullopt;
    QString error;
    const std::optional<ParseTaskResult> parsed = ParseTaskResult::fromJson(result.toVariantMap(), &error);
    // An unreadable result fails its note rather than leaving it running.
    if (!parsed) LogUtils::e(QStringLiteral("链接提取结果无法读取 =======> ") + uniqueId + QLatin1Char(' ') + error);

    const qint64 now = Clock::instance().serviceSeconds();
    std::optional<ContentBean> applied;
    QList<QVariantMap> tags;
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        // Only a note of the signed-in user takes a result.
        const db::Rows rows =
            c.select(QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE id = ? AND userId = ? LIMIT 1"), {uniqueId, user});
        if (rows.isEmpty()) return;
        ContentBean note = ContentBean::fromJson(rows.first());
        tags = tagMaps(apply(note, parsed, now), note.uniqueId, now);
        if (!tags.isEmpty()) {
            writeMissingTags(c, user, tags);
            tags += droppedLinks(c, note.uniqueId, user, tags, now);
            writeLinks(c, note.uniqueId, user, tags);
        }
        writeFiles(c, note, user);
        DBManager::instance().updateRowById(c, note.toDBJson());
        applied = note;
    });
    if (!stored) {
        LogUtils::e(QStringLiteral("链接提取结果存储失败 =======> ") + uniqueId);
        return std::nullopt;
    }
    if (!applied) return std::nullopt;
    if (!tags.isEmpty() && m_page) m_page->reloadTags();
    upDataContentText(*applied, tags);
    return applied;
}

void GetVideoVoiceHelper::upDataContentText(const ContentBean& note, const QList<QVariantMap>& tags) {
    QJsonObject payload{{QStringLiteral("content"), contentToJson(note.content)},
                        {QStringLiteral("create_time"), QJsonValue(note.createTime.value_or(nowSeconds()))},
                        {QStringLiteral("type"), UICons::getBlockTypeInt(note.type)},
                        {QStringLiteral("unique_id"), note.uniqueId}};
    if (!tags.isEmpty()) {
        QJsonArray links;
        for (const QVariantMap& m : tags) links.append(QJsonObject::fromVariantMap(m));
        payload.insert(QStringLiteral("block_tags"), links);
    }
    send(QStringLiteral("update_content"), payload,
         [this, note, tags](const SendResponseModel& reply) { onContentReply(note, tags, reply); },
         QStringLiteral("edit"));
}

void GetVideoVoiceHelper::onContentReply(const ContentBean& sent, QList<QVariantMap> tags, const SendResponseModel& reply) {
    ContentBean note = sent;
    const bool accepted = reply.code.value_or(0) == 200;
    if (accepted) {
        note.updateTime = OfflineEdit::replyTime(reply);
    } else {
        note.updateTime = Clock::instance().serviceSeconds();
    }
    // Only the columns the reply decides: a push that changed the note
    // meanwhile keeps its change. A refusal leaves the text pending for a
    // replay.
    const QVariantMap values{{QStringLiteral("update_time"), *note.updateTime}};
    const QString user = userId();
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        NoteSyncState::record(c, note.uniqueId, user,
                              accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused, values);
        // Only the links this send added, where they still wait: the user's
        // edit or a pushed form may have changed the note's tags meanwhile.
        if (accepted) NoteSyncState::settleUploadedTags(c, note.uniqueId, user, sentTagChanges(tags));
    });
    if (!stored) LogUtils::e(QStringLiteral("提取笔记同步状态存储失败 =======> ") + note.uniqueId);
    if (!accepted) ToastExt::toast(kUpdateFailText, this);
    replaceListed(storedNote(note).value_or(note));
}
