#include "sync_manager/content_data_utils.h"

#include "offline/note_sync_state.h"

#include "config/user_info_manager.h"
#include "db/content_utils.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/note_removal.h"
#include "db/proto/pull_reply.h"
#include "db/quote_rows.h"
#include "db/side_rows.h"
#include "http/dio_manager.h"
#include "sync_manager/utils_sync.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/server_time.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// The update times of the user's stored notes among `ids`, read in one
// statement per 500 ids instead of one query per pulled note ("+userId"
// keeps the planner on the unique_id index, see SideRows).
// What the pull needs of a stored note: its update time, and its
// attachments as stored (they hold this machine's file paths).
struct StoredNote {
    qint64 updateTime = 0;
    QVariant createTime;
    QVariant attachment;
    NoteSyncState::Columns sync;
    // The states of work running or failed here, which no pulled form carries.
    std::optional<IsParse> isParse;
    std::optional<qint64> isShowParseFail;
    std::optional<TransTexting> transcription;
    // The star, to-do and status of the row, and which of them still wait
    // for their own request.
    ContentBean flags;
    int pendingFlags = 0;
};

// A pulled form says nothing of an extraction (it has no such field) nor of
// a transcription under way or failed here (its text only tells one that
// succeeded): what the stored row says of them stays, so a restart still
// shows the running extraction, its failure strip and "转换失败 / 重新转换".
void keepLocalStates(ContentBean& note, const StoredNote& stored) {
    note.isParse = stored.isParse;
    note.isShowParseFail = stored.isShowParseFail;
    const bool localOnly = stored.transcription == TransTexting::transTexting ||
                           stored.transcription == TransTexting::transTextFail;
    if (note.isTranslationText == TransTexting::unTransText && localOnly) note.isTranslationText = stored.transcription;
}

QHash<QString, StoredNote> storedNotes(db::Connection& connection, const QString& userId, const QStringList& ids) {
    QHash<QString, StoredNote> stored;
    SideRows::forIdChunks(ids, userId, [&](const QVariantList& values, const QString& marks) {
        const db::Rows rows = connection.select(
            QStringLiteral("SELECT unique_id, update_time, create_time, attachment, isUploadSuccess, noteStatus, isParse, "
                           "isShowParseFail, isTranslationText, is_collect, is_todo, status, pendingFlags "
                           "FROM TABLE_NOTE_LIST WHERE +userId = ? AND "
                           "unique_id IN (%1)")
                .arg(marks),
            values);
        for (const db::Row& row : rows) {
            bool ok = false;
            const qint64 time = row.value("update_time").toString().trimmed().toLongLong(&ok);
            const QString id = row.value("unique_id").toString();
            // Two local rows of one note: the newest one decides.
            const auto found = stored.constFind(id);
            if (found != stored.constEnd() && found->updateTime > (ok ? time : 0)) continue;
            // Read as any row is, leniently (stored rows of any age).
            const ContentBean columns = ContentBean::fromJson(QVariantMap{
                {QStringLiteral("isUploadSuccess"), row.value("isUploadSuccess")},
                {QStringLiteral("noteStatus"), row.value("noteStatus")},
                {QStringLiteral("isParse"), row.value("isParse")},
                {QStringLiteral("isShowParseFail"), row.value("isShowParseFail")},
                {QStringLiteral("isTranslationText"), row.value("isTranslationText")},
                {QStringLiteral("is_collect"), row.value("is_collect")},
                {QStringLiteral("is_todo"), row.value("is_todo")},
                {QStringLiteral("status"), row.value("status")}});
            stored.insert(id, {ok ? time : 0, row.value("create_time"), row.value("attachment"), NoteSyncState::columnsOf(columns), columns.isParse,
                               columns.isShowParseFail, columns.isTranslationText, columns,
                               row.value("pendingFlags").toInt() & 7});
        }
    });
    return stored;
}

QList<Media> attachmentsOf(const StoredNote& stored) {
    if (!stored.attachment.isValid() || stored.attachment.isNull()) return {};
    return ContentBean::fromJson(QVariantMap{{QStringLiteral("attachment"), stored.attachment}}).attachment;
}

struct PageRows {
    QList<QVariantList> inserts;  // in the order of ContentBean::rowColumns()
    QList<QVariantList> updates;
    QStringList writtenIds;
    db::Rows links;
    db::Rows files;
    db::Rows quotes;
};

// Writes note rows with one statement prepared for the page and bound by
// position: every row has ContentBean's row columns, checked once against
// the schema, and no row is built as a map of names first.
void insertNotes(db::Connection& connection, const QList<QVariantList>& rows) {
    if (rows.isEmpty()) return;
    const QStringList& columns = ContentBean::rowColumns();
    DBManager::instance().checkColumns(connection, DbTables::noteList, columns);
    db::Statement statement(connection, QStringLiteral("INSERT INTO TABLE_NOTE_LIST (%1) VALUES (%2)")
                                            .arg(columns.join(QStringLiteral(", ")),
                                                 QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    for (const QVariantList& row : rows) {
        statement.bindAll(row);
        statement.run();
        statement.reset();
    }
}

// Rewrites note rows by id in the same way.
void updateById(db::Connection& connection, const QString& userId, const QList<QVariantList>& rows) {
    if (rows.isEmpty()) return;
    const QStringList& columns = ContentBean::rowColumns();
    const qsizetype idAt = columns.indexOf(QStringLiteral("id"));
    DBManager::instance().checkColumns(connection, DbTables::noteList, columns);
    QStringList terms;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (i != idAt) terms << columns.at(i) + QStringLiteral(" = ?");
    db::Statement statement(connection, QStringLiteral("UPDATE TABLE_NOTE_LIST SET %1 WHERE id = ? AND userId = ?")
                                            .arg(terms.join(QStringLiteral(", "))));
    for (const QVariantList& row : rows) {
        int index = 1;
        for (qsizetype i = 0; i < row.size(); ++i)
            if (i != idAt) statement.bind(index++, row.at(i));
        statement.bind(index++, row.at(idAt));
        statement.bind(index, userId);
        statement.run();
        statement.reset();
    }
}

QList<QVariantMap> quoteMaps(const QJsonArray& quotes) {
    QList<QVariantMap> maps;
    for (const QJsonValue& q : quotes) maps.append(q.toObject().toVariantMap());
    return maps;
}

}  // namespace

namespace ContentDataUtils {

void getUserInfo(QObject* context, Completion<> done) {
    DioManager::getInstance().executeGet(
        QStringLiteral("/v1/user/info"), {}, context, [done](const QJsonValue& result) {
            QString error;
            const std::optional<UserInfo> user =
                result.isObject() && !result.toObject().isEmpty() ? UserInfo::fromJson(result.toObject(), &error)
                                                                  : std::nullopt;
            if (!user) {
                LogUtils::e(QStringLiteral("拉取用户信息失败 =======> ") + (error.isEmpty() ? QStringLiteral("no result") : error));
            } else {
                UserInfo fresh = *user;
                // The information reply carries no token; the signed-in one stays.
                if (fresh.token.isEmpty()) {
                    if (const auto cached = UserInfoManager::getUserInfo()) fresh.token = cached->token;
                }
                UserInfoManager::saveUserInfo(fresh);
                eventBus().emit(QStringLiteral("updataUserInfo"));
            }
            if (done) done();
        });
}

TransTexting isTransTextStatus(const ContentBean& note) {
    if (note.type != QLatin1String("voice") && note.type != QLatin1String("audio")) return TransTexting::unTransText;
    if (note.content.isEmpty()) return TransTexting::unTransText;
    if (note.content.size() > 1) return TransTexting::transTextSuccess;
    const QString insert = note.content.first().insert;
    return !insert.isEmpty() && insert != QLatin1String("\n") ? TransTexting::transTextSuccess
                                                              : TransTexting::unTransText;
}

namespace {

// The notes of one page in page order, a note named twice kept as its later
// copy only, so that the note cannot be inserted twice.
struct PulledPage {
    QStringList order;
    QHash<QString, ContentBean> notes;
    qint64 newest = 0;  // the latest stamp among them

    void add(ContentBean note) {
        if (note.uniqueId.isEmpty()) return;
        if (!notes.contains(note.uniqueId)) order << note.uniqueId;
        newest = std::max(newest, note.updateTime.value_or(0));
        notes.insert(note.uniqueId, std::move(note));
    }
};

void logRefused(const QStringList& badTimes, const QString& id) {
    LogUtils::e(QStringLiteral("数据库存储出错 =======> time out of range (") + badTimes.join(QLatin1Char(',')) +
                QStringLiteral(") of ") + id);
}

// A create time never changes by an edit, so the service's stands even
// where our row keeps its other fields. It differs from ours where the
// service made the note (a link's extraction: the task's request carries no
// create time), and the order of the list and of follow-up records must be
// the same on every device.
void keepServiceCreateTime(db::Connection& connection, const QString& userId, const StoredNote& stored,
                           const ContentBean& pulled) {
    if (!pulled.createTime) return;
    bool ok = false;
    const qint64 ours = stored.createTime.toString().trimmed().toLongLong(&ok);
    if (ok && ours == *pulled.createTime) return;
    DBActionHelper::writeCreateTime(connection, pulled.uniqueId, userId, *pulled.createTime);
}

MergeResult mergePage(PulledPage& pulled, MergeResult result) {
    const QString userId = UserInfoManager::getUserId();
    DBManager& manager = DBManager::instance();
    try {
        result.committed = manager.outsideSql([&](db::Connection& connection) {
            const QHash<QString, StoredNote> local = storedNotes(connection, userId, pulled.order);
            // No stamp of the service lies beyond its time now, which is at
            // least that of the page's newest form; a second more, since
            // this device knows that time only to within one.
            Clock::instance().learnServiceTimeAtLeast(pulled.newest);
            const qint64 serviceNow = Clock::instance().serviceSeconds() + 1;
            PageRows page;
            // The tag changes of our sends on their way, for the notes this page replaces.
            QHash<QString, NoteSyncState::TagChanges> inFlight;
            QHash<QString, NoteSyncState::CarriedChanges> carried;
            page.inserts.reserve(pulled.order.size());
            page.writtenIds.reserve(pulled.order.size());
            for (const QString& id : std::as_const(pulled.order)) {
                ContentBean& note = pulled.notes[id];
                note.userId = userId;
                note.isTranslationText = isTransTextStatus(note);
                const auto stored = local.constFind(id);
                // Deleted for good on the service: gone here too, whatever
                // waits (see WebSocketData::goneForGood); never stored.
                if (note.status.value_or(1) == -1) {
                    if (stored != local.constEnd()) NoteRemoval::removeNote(connection, userId, id);
                    continue;
                }
                // The service's newer form replaces ours: in step, unless a
                // send of ours is still on its way; its answer cannot tell
                // whether what went out is still the row, so the note stays
                // pending and goes out again as it now is.
                NoteSyncState::apply(note, NoteSyncState::Event::pulledNewer);
                if (stored != local.constEnd()) {
                    // A change of ours the service already holds is in step.
                    if (!NoteSyncState::serviceFormReplaces(stored->sync, stored->updateTime,
                                                            note.updateTime.value_or(0), serviceNow) &&
                        !(NoteSyncState::phaseOf(stored->sync) == NoteSyncState::Phase::waitingEdit &&
                          NoteSyncState::holdsWaitingChange(connection, userId, note))) {
                        // A new note of ours the service holds (its first
                        // upload landed though no answer said so), changed
                        // here since: it goes as an edit, so the other
                        // device's changes the service took stay.
                        if (NoteSyncState::phaseOf(stored->sync) == NoteSyncState::Phase::waitingNew)
                            NoteSyncState::record(connection, id, userId, NoteSyncState::Event::accepted);
                        keepServiceCreateTime(connection, userId, *stored, note);
                        ++result.skipped;
                        continue;
                    }
                    if (NoteSyncState::phaseOf(stored->sync) == NoteSyncState::Phase::sendingEdit)
                        inFlight.insert(id, NoteSyncState::tagChangesInFlight(connection, id, userId));
                    NoteSyncState::apply(note, stored->sync, NoteSyncState::Event::pulledNewer);
                    keepLocalStates(note, *stored);
                    NoteSyncState::keepPendingFlags(note, stored->flags, stored->pendingFlags);
                    // A rename or removal of ours the row carries moves the service's form on; the row goes out.
                    const NoteSyncState::CarriedChanges changes =
                        NoteSyncState::carriedTagChanges(connection, id, userId);
                    if (NoteSyncState::moveOn(note, changes)) {
                        NoteSyncState::apply(note, NoteSyncState::Event::edited);
                        carried.insert(id, changes);
                    }
                    if (!note.attachment.isEmpty())
                        Utils::keepLocalFiles(id, note.type, note.attachment, attachmentsOf(*stored));
                    page.updates.append(note.toDBRow());
                } else {
                    page.inserts.append(note.toDBRow());
                }
                page.writtenIds << id;
                page.links += ContentUtils::setNewTagTableList(note.tags, id, userId);
                page.files += ContentUtils::updataFileNoteList(id, note.attachment, userId);
                page.quotes += QuoteRows::setNewQuoteTableList(quoteMaps(note.blockQuotes), userId);
            }
            insertNotes(connection, page.inserts);
            updateById(connection, userId, page.updates);
            SideRows::replaceForNotes(connection, DbTables::blockTag, userId, page.writtenIds, page.links);
            for (auto it = inFlight.cbegin(); it != inFlight.cend(); ++it)
                NoteSyncState::turnRound(connection, it.key(), userId, it.value());
            for (auto it = carried.cbegin(); it != carried.cend(); ++it)
                for (const auto& [removed, added] : it.value())
                    NoteSyncState::carryTagChange(connection, it.key(), userId, removed, added);
            SideRows::replaceForNotes(connection, DbTables::noteFile, userId, page.writtenIds, page.files);
            SideRows::replaceForNotes(connection, DbTables::noteQuote, userId, page.writtenIds, page.quotes);
            result.inserted = int(page.inserts.size());
            result.updated = int(page.updates.size());
        }, db::Durability::deferred);  // the pull time is stored, synced, after the last page
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("数据库存储出错 =======> ") + QString::fromUtf8(e.what()));
        result.committed = false;
    }
    if (!result.committed) {
        LogUtils::e(QStringLiteral("数据库存储出错 =======> ") + QStringLiteral("page rolled back"));
        result.inserted = result.updated = 0;
    }
    return result;
}

}  // namespace

MergeResult saveBDNoteList(const QList<QJsonObject>& items) {
    MergeResult result;
    PulledPage pulled;
    for (const QJsonObject& item : items) {
        // A note whose times are too large to be times is refused, not
        // stored with a time that could never be shown.
        const QStringList badTimes = ServerTime::outOfRange(item, {QStringLiteral("create_time"), QStringLiteral("update_time")});
        if (!badTimes.isEmpty()) {
            logRefused(badTimes, item.value(QLatin1String("unique_id")).toVariant().toString());
            ++result.refused;
            continue;
        }
        pulled.add(ContentBean::fromJson(item));
    }
    return mergePage(pulled, result);
}

MergeResult saveBDNoteList(const QList<ContentBean>& notes) {
    MergeResult result;
    PulledPage pulled;
    for (const ContentBean& note : notes) {
        QStringList badTimes;
        if (!ServerTime::isValidSeconds(note.createTime.value_or(0))) badTimes << QStringLiteral("create_time");
        if (!ServerTime::isValidSeconds(note.updateTime.value_or(0))) badTimes << QStringLiteral("update_time");
        if (!badTimes.isEmpty()) {
            logRefused(badTimes, note.uniqueId);
            ++result.refused;
            continue;
        }
        pulled.add(note);
    }
    return mergePage(pulled, result);
}

MergeResult saveBDNoteList(const pk_block_list::PkBlockList& reply) {
    return saveBDNoteList(PullReply::toContentBeans(reply));
}

db::Rows findTagData(const QList<qint64>& actions, const QString& uniqueId) {
    QVariantList values;
    for (qint64 a : actions) values << a;
    return DBActionHelper::findOrcondition(
        DbTables::blockTag,
        {{"userId", UserInfoManager::getUserId()}, {"unique_id", uniqueId}, {"action", values}});
}

db::Rows findQuoteData(const QString& uniqueId) {
    return DBActionHelper::findOne(DbTables::noteQuote,
                                   {{"userId", UserInfoManager::getUserId()}, {"unique_id", uniqueId}});
}

bool setTagBlockSaveLoca(const QStringList& names, const QString& uniqueId, qint64 action) {
    const QString userId = UserInfoManager::getUserId();
    DBManager& manager = DBManager::instance();
    const bool stored = manager.outsideSql([&](db::Connection& connection) {
        for (const QString& name : names) {
            const QVariantMap key{{"unique_id", uniqueId}, {"name", name}, {"userId", userId}};
            const db::Rows links = connection.select(
                QStringLiteral("SELECT id FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND name = ? AND userId = ? LIMIT 1"),
                {uniqueId, name, userId});
            if (!links.isEmpty()) {
                manager.updateRows(connection, DbTables::blockTag, {{"action", action}}, key);
                continue;
            }
            QVariantMap row = key;
            row.insert("action", action);
            row.insert("status", 0);
            manager.insertRow(connection, DbTables::blockTag, row);
        }
    });
    if (!stored) LogUtils::e(QStringLiteral("缓存标签笔记关系到本地 =======> ") + uniqueId);
    return stored;
}

}  // namespace ContentDataUtils
