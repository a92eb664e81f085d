#include "web_socket_data/web_socket_data.h"

#include "beans/sync_insert_block.h"
#include "config/user_info_manager.h"
#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/note_removal.h"
#include "offline/note_sync_state.h"
#include "web_socket_data/push_relay.h"
#include "web_socket_data/pushed_note.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "socket/socket_manager_util.h"
#include "utils/log_utils.h"
#include "db/quote_helper.h"
#include "sync_manager/content_data_utils.h"
#include "utils/server_time.h"
#include "sync_manager/sync_operate.h"
#include "sync_manager/utils_sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// Content that is not a map where a map is read ends the handler.
QJsonObject mapOf(const PushFrame& push) {
    if (!push.content.isObject()) throw std::runtime_error("push content is not a map");
    return push.content.toObject();
}

QString jsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An integer from the text of a pushed value; nothing when it does not parse.
std::optional<qint64> integerOf(const QJsonValue& value) {
    QString text;
    if (value.isDouble()) text = QString::number(value.toInteger());
    else if (value.isString()) text = value.toString().trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

SyncInsertBlock readBlock(const QJsonObject& content) {
    QString error;
    auto block = SyncInsertBlock::fromJson(content.toVariantMap(), &error);
    if (!block) throw std::runtime_error(("SyncInsertBlock: " + error).toStdString());
    return *block;
}

// A pushed note whose own times could not be shown is refused whole.
void refuseBadTimes(const QJsonObject& content) {
    const QStringList bad = ServerTime::outOfRange(content, {QStringLiteral("create_time"), QStringLiteral("update_time")});
    if (!bad.isEmpty()) throw std::runtime_error(("time out of range: " + bad.join(QLatin1Char(','))).toStdString());
}

// The service holds a form of a note this device lacks; on a steady channel
// no pull would bring it before the next connection.
void askForPull() { EventBus::instance().emit(Utils::updateAppDataEvent()); }

// The push's writes as one unit: the note's row with its tag links, file
// rows and quotes are committed together or not at all. A rolled-back push
// ends its handler (the dispatcher logs it) and is not announced, so the page
// never rebuilds for a change the database does not hold. The service holds
// the change all the same, and on a steady channel no pull would bring it
// before the next connection: one is asked for now (a page it cannot store
// either is read again on the pull's own back-off).
void store(const std::function<void(db::Connection&)>& writes) {
    if (DBManager::instance().outsideSql(writes)) return;
    askForPull();
    throw std::runtime_error("the push could not be stored; nothing of it was kept");
}

// A tag push's payload, logged as it arrives, stamped with the push time.
template <typename Model>
Model readTagModel(const QJsonObject& content, const PushFrame& push, const QString& logPrefix) {
    LogUtils::i(logPrefix + jsonText(content));
    QString error;
    std::optional<Model> model = Model::fromJson(content.toVariantMap(), &error);
    if (!model) throw std::runtime_error(error.toStdString());
    model->updateTime = push.time;
    return *model;
}

}  // namespace

const QString WebSocketData::tableName = DbTables::noteList;

namespace {
bool stampsNotesOrTags(SyncEventType kind) {
    switch (kind) {
    case SyncEventType::syncInsertBlock:
    case SyncEventType::syncUpdateBlock:
    case SyncEventType::syncUpdateContent:
    case SyncEventType::syncUpdateTodo:
    case SyncEventType::syncUpdateCollect:
    case SyncEventType::syncUpdateStatus:
    case SyncEventType::syncUpdateTag:
    case SyncEventType::syncDeleteTag:
    case SyncEventType::syncManagerTag: return true;
    default: return false;
    }
}
}  // namespace

namespace {
constexpr int kStallTimeoutMs = 60'000;
}

const std::array<WebSocketData::Handler, 16> WebSocketData::socketResponseFuncs{
    &WebSocketData::_syncInsertBlock,   &WebSocketData::_syncUpdateBlock,    &WebSocketData::_syncUpdateContent,
    &WebSocketData::_syncUpdateTodo,    &WebSocketData::_syncUpdateCollect,  &WebSocketData::_syncUpdateStatus,
    &WebSocketData::_syncUpdateTag,     &WebSocketData::_syncUpdateAttach,   &WebSocketData::_syncUpdateUserInfo,
    &WebSocketData::_syncDeleteTag,     &WebSocketData::_syncManagerTag,     &WebSocketData::_syncAudio_asr,
    &WebSocketData::_syncRelates,       &WebSocketData::_syncParse,          &WebSocketData::_syncStopParse,
    &WebSocketData::_syncUserPortrait,
};

// A handler may wait for a request of its own (the extraction result sends
// the note's update), which answers within the channel's 30 s reply
// time-out; only a handler stuck beyond that is given up on.
WebSocketData::WebSocketData(QObject* parent)
    : QObject(parent), m_userId(UserInfoManager::getUserId()), m_queue(this, kStallTimeoutMs) {
    static const int registered = qRegisterMetaType<SocketListenData>();
    Q_UNUSED(registered);
}

void WebSocketData::initializeSocketListener(SocketManagerUtil& client) {
    for (SyncEventType kind : SyncEventTypeExtension::values()) {
        client.addPermanentSubscribe(SyncEventTypeExtension::wireName(kind), this,
                                     [this](const SendResponseModel& frame) { onResponse(frame); });
    }
}

void WebSocketData::onResponse(const SendResponseModel& frame) {
    const auto present = [](const QString& text) {
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    };
    onFrame(frame.code, frame.event, present(frame.message), present(frame.content), frame.requestId);
}

// The service deleted the note for good. It takes no change of the note any
// more, so whatever waits here could only bring it back or be sent for
// ever: the note goes here too, with its follow-up records, whatever its
// stamp. A tombstone of a note not stored here is not kept.
bool WebSocketData::goneForGood(const QJsonObject& content) {
    if (integerOf(content.value("status")) != qint64(-1)) return false;
    const QString uniqueId = content.value("unique_id").toString();
    if (storedNote(uniqueId))
        store([&](db::Connection& connection) { NoteRemoval::removeNote(connection, m_userId, uniqueId); });
    return true;
}

void WebSocketData::onFrame(std::optional<int> code, const QString& event, const std::optional<QString>& message,
                            const std::optional<QString>& content, const QString& requestId) {
    const std::optional<PushFrame> push = PushFrames::read(code, event, message, content, requestId);
    if (!push) return;
    // A note's or tag's push carries the service's clock as it sent it (the
    // time it stamped the change with): this device's stamps follow it (see
    // Clock::serviceSeconds). Relayed results' messages are not taken.
    if (message && stampsNotesOrTags(push->kind)) Clock::instance().learnServiceTime(push->time);
    const Handler handler = socketResponseFuncs[static_cast<size_t>(push->kind)];
    m_queue.enqueue(event, [this, handler, frame = *push](Completion<> done) {
        try {
            (this->*handler)(frame, done);
        } catch (const std::exception& e) {
            // The steps already done stay done; nothing is announced.
            LogUtils::e(QStringLiteral("推送处理出错 =======> ") + SyncEventTypeExtension::wireName(frame.kind) +
                        QStringLiteral(" ") + QString::fromUtf8(e.what()));
            done();
        }
    });
}

void WebSocketData::announce(SocketDataType type, SocketListenData::Data data, const QJsonObject& map) {
    SocketListenData item;
    item.type = type;
    item.data = std::move(data);
    item.map = map;
    Q_EMIT dataStream(item);
}

std::optional<ContentBean> WebSocketData::storedNote(const QString& uniqueId) const {
    if (uniqueId.isEmpty()) return std::nullopt;
    bool ok = true;
    const db::Rows rows = DBActionHelper::find(uniqueId, &ok);
    if (!ok) throw std::runtime_error("the stored note could not be read");
    if (rows.isEmpty()) return std::nullopt;
    return ContentBean::fromJson(rows.first());
}

// Whether the pushed form, stamped `time`, replaces the stored note: the
// conflict rule of the pull (a pending change of ours keeps a tie). The
// push's time is also the service's time now, beyond which no stamp of the
// service lies; a row in step therefore takes every push, in the order the
// channel brings them (the order in which the service took the changes).
// A time that could not be read (0) tells no time now.
bool WebSocketData::overtakes(const ContentBean& stored, qint64 time) {
    const qint64 serviceNow = time > 0 ? time : std::numeric_limits<qint64>::max();
    if (NoteSyncState::serviceFormReplaces(NoteSyncState::columnsOf(stored), stored.updateTime.value_or(0), time,
                                           serviceNow))
        return true;
    LogUtils::i(QStringLiteral("推送的笔记不比本地待发送的新 =======> ") + stored.uniqueId);
    return false;
}

// The text of the pushed form, when the push carries one: it tells which
// tags that form holds (see NoteSyncState::overtakeTagChanges).
std::optional<QList<ContentItem>> WebSocketData::formText(const QJsonObject& content, const ContentBean& note) {
    if (!content.contains(QLatin1String("content"))) return std::nullopt;
    return note.content;
}

// A create time never changes by an edit, so a whole form's stands even
// where our row keeps its other fields: it differs from ours where the
// service made the note (a link's extraction), and the list's order must be
// the same on every device.
void WebSocketData::keepServiceCreateTime(const ContentBean& stored, const ContentBean& pushed) {
    if (!pushed.createTime || stored.createTime == pushed.createTime) return;
    store([&](db::Connection& connection) {
        DBActionHelper::writeCreateTime(connection, stored.uniqueId, m_userId, *pushed.createTime);
    });
    if (const std::optional<ContentBean> note = storedNote(stored.uniqueId)) announce(SocketDataType::note, *note);
}

void WebSocketData::overwrite(db::Connection& connection, ContentBean note) {
    DBManager::instance().updateRowById(connection, note.toDBJson());
}

// The service's form written over a note whose links carry a rename or
// removal of ours still to send keeps it (see
// NoteSyncState::carriedTagChanges), and the note goes out again with it.
// `sentAfter`: a send of ours carrying a rename lands after the form and
// adds the new name there; when the form's own changes took the tag off the
// note, the next send takes it off again.
void WebSocketData::keepCarriedChanges(db::Connection& connection, ContentBean& note,
                                       const NoteSyncState::CarriedChanges& changes, bool sentAfter) {
    if (changes.isEmpty()) return;
    NoteSyncState::moveOn(note, changes);
    NoteSyncState::apply(note, NoteSyncState::Event::edited);
    if (!sentAfter) return;
    for (const auto& [removed, added] : changes)
        if (!added.isEmpty()) NoteSyncState::turnRound(connection, note.uniqueId, m_userId, {{added, 1}});
}

// The tag links and attachment rows a pushed note changes, also when the
// note itself is not stored here; the new names of our unsent renames its
// removals took off too (see carryRemovalsOfRenamed).
QStringList WebSocketData::applyLinkAndFileChanges(db::Connection& connection, const SyncInsertBlock& block) {
    const QStringList renamedOff = Utils::setASyncInsertTagTableList(
        connection, block.blockTags.value_or(QList<BlockTags>{}), block.uniqueId, m_userId);
    Utils::updataWsFileNoteList(connection, block.uniqueId, m_userId, block.attachment.value_or(QList<Attachment>{}));
    return renamedOff;
}

// The other device's edit took out a tag by the old name of a rename of ours
// still to send, and the new name went off the note here with it. The
// service may hold the new name on the note all the same: our rename, or an
// edit carrying the new name, may have reached it while no answer said so
// (a 500 after the change, a lost reply), and that removal named a tag the
// note no longer had there. The links carry the new name as removed, and a
// note the service holds goes out as an edit, which takes it off there too;
// where the service never had it, that removal changes nothing. Run after
// the push's own link changes, which would drop it as a change that only
// waited. A note the service never had goes out whole with its links.
void WebSocketData::carryRemovalsOfRenamed(db::Connection& connection, ContentBean& note, const ContentBean& stored,
                                           const QStringList& renamedOff) {
    if (renamedOff.isEmpty() || NoteSyncState::isNew(stored)) return;
    for (const QString& name : renamedOff)
        NoteSyncState::carryTagChange(connection, note.uniqueId, m_userId, name, QString());
    NoteSyncState::apply(note, NoteSyncState::Event::edited);
}

void WebSocketData::_syncInsertBlock(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    refuseBadTimes(content);
    const SyncInsertBlock block = readBlock(content);
    const std::optional<ContentBean> stored = storedNote(block.uniqueId);

    if (goneForGood(content)) return done();
    ContentBean note = PushedNote::read(content, m_userId);
    if (!stored) {
        note.isTranslationText = ContentDataUtils::isTransTextStatus(note);
        note.createTime = integerOf(content.value("create_time")).value_or(push.time);
        note.updateTime = push.time;
        note.attr = block.attr;
    } else {
        if (stored->isParse == IsParse::parse) {
            if (block.shareParseTaskStatus == 2) note.isParse = IsParse::parseSuccess;
            else if (block.shareParseTaskStatus == 3) note.isParse = IsParse::parseFail;
        }
        PushedNote::keepLocalFiles(note, *stored);
        // The service stamped the form when it took it; an "update_time" in
        // the content is the sender's own clock.
        note.updateTime = push.time;
        if (!overtakes(*stored, push.time)) {
            keepServiceCreateTime(*stored, note);
            return done();
        }
        // A pending change of ours is overtaken; a send of ours on its way
        // lands after this form, so the row goes out again as it now is.
        NoteSyncState::apply(note, NoteSyncState::columnsOf(*stored), NoteSyncState::Event::pulledNewer);
        NoteSyncState::keepPendingFlags(note, *stored, NoteSyncState::pendingFlags(block.uniqueId, m_userId));
    }
    store([&](db::Connection& connection) {
        const NoteSyncState::CarriedChanges carried =
            stored ? NoteSyncState::carriedTagChanges(connection, block.uniqueId, m_userId)
                   : NoteSyncState::CarriedChanges{};
        if (stored)
            NoteSyncState::overtakeTagChanges(connection, block.uniqueId, m_userId, NoteSyncState::phaseOf(*stored),
                                              carried, formText(content, note));
        const QStringList renamedOff = applyLinkAndFileChanges(connection, block);
        if (stored) keepCarriedChanges(connection, note, carried, NoteSyncState::isSending(*stored));
        if (stored) carryRemovalsOfRenamed(connection, note, *stored, renamedOff);
        if (block.quotes) QuoteHelper::updateNoteQuote(connection, block.uniqueId, *block.quotes);
        if (stored)
            overwrite(connection, note);
        else
            DBManager::instance().insertRow(connection, tableName, note.toDBJson());
    });
    announce(SocketDataType::note, note, content);
    done();
}

void WebSocketData::_syncUpdateBlock(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    const SyncInsertBlock block = readBlock(content);
    const std::optional<ContentBean> stored = storedNote(block.uniqueId);
    if (!stored) {
        // An edit of a note whose own push never came (its upload answered
        // as failed, or the push lost): the note comes with a pull.
        store([&](db::Connection& connection) { applyLinkAndFileChanges(connection, block); });
        askForPull();
        return done();
    }

    if (!overtakes(*stored, push.time)) return done();
    ContentBean note = *stored;
    note.isTranslationText = ContentDataUtils::isTransTextStatus(*stored);
    note.type = block.type;
    note.updateTime = push.time;
    // Its flags and status are not taken: each arrives by its own push, and
    // the sender's copy of the others may be older than this device's.
    // The service's form of the whole note replaces a pending change of ours.
    NoteSyncState::apply(note, NoteSyncState::Event::pulledNewer);
    NoteSyncState::keepPendingFlags(note, *stored, NoteSyncState::pendingFlags(block.uniqueId, m_userId));
    if (block.type == QLatin1String("video") || block.type == QLatin1String("textAndVideo")) {
        const QString thumb = Utils::getVideoThumbnail(block.uniqueId);
        // A video note may have lost its attachment; there is no first one to mark then.
        if (!thumb.isEmpty() && !note.attachment.isEmpty()) note.attachment.first().locationThumbPath = thumb;
    }
    if (block.attachment) {
        for (const Attachment& change : *block.attachment) {
            if (change.action == 1) {
                Media media = Media::fromJson(change.toJson().toVariantMap());
                media.action = 0;
                note.attachment.append(media);
            } else if (change.action == 2) {
                note.attachment.removeIf([&](const Media& m) { return m.id == change.fileId; });
            }
        }
    }
    if (block.content) {
        QList<ContentItem> items;
        for (const QVariant& op : *block.content) items.append(ContentItem::fromJson(op.toMap()));
        note.content = items;
    }
    store([&](db::Connection& connection) {
        const NoteSyncState::CarriedChanges carried =
            NoteSyncState::carriedTagChanges(connection, block.uniqueId, m_userId);
        NoteSyncState::overtakeTagChanges(connection, block.uniqueId, m_userId, NoteSyncState::phaseOf(*stored),
                                          carried, formText(content, note));
        const QStringList renamedOff = applyLinkAndFileChanges(connection, block);
        keepCarriedChanges(connection, note, carried, NoteSyncState::isSending(*stored));
        carryRemovalsOfRenamed(connection, note, *stored, renamedOff);
        // A new text sent without quotes has lost those it no longer names.
        if (block.quotes && (!block.quotes->isEmpty() || !block.content))
            QuoteHelper::updateNoteQuote(connection, block.uniqueId, *block.quotes);
        else if (block.content)
            QuoteHelper::keepQuotedIn(connection, block.uniqueId, note.content);
        overwrite(connection, note);
    });
    announce(SocketDataType::note, note, content);
    done();
}

void WebSocketData::_syncUpdateContent(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    const QString uniqueId = content.value("unique_id").toString();
    const QJsonValue typeValue = content.contains("type") ? content.value("type") : QJsonValue(QStringLiteral("1"));
    const std::optional<qint64> type = integerOf(typeValue);
    if (!type) throw std::runtime_error("sync_update_content type is not a number");

    QList<BlockTags> changes;
    for (const QJsonValue& v : content.value("block_tags").toArray())
        if (v.isObject()) changes.append(BlockTags::fromJson(v.toObject().toVariantMap()));
    const QJsonArray quotes = content.value("quotes").toArray();
    // A text sent without a quote list still names the notes it quotes.
    const std::optional<QList<ContentItem>> pushedText =
        content.contains("content") ? contentItemsOf(content.value("content").toVariant(), nullptr) : std::nullopt;
    const auto applySideRows = [&](db::Connection& connection) {
        const QStringList renamedOff = Utils::setASyncInsertTagTableList(connection, changes, uniqueId, m_userId);
        if (!quotes.isEmpty()) QuoteHelper::updateNoteQuote(connection, uniqueId, quotes);
        else if (pushedText) QuoteHelper::keepQuotedIn(connection, uniqueId, *pushedText);
        return renamedOff;
    };

    bool ok = true;
    const db::Rows rows = uniqueId.isEmpty() ? db::Rows{} : DBActionHelper::find(uniqueId, &ok);
    if (!ok) throw std::runtime_error("the stored note could not be read");
    if (rows.isEmpty()) {
        store(applySideRows);
        if (!uniqueId.isEmpty()) askForPull();  // as for "sync_update_block"
        return done();
    }
    QVariantMap row = rows.first();
    const ContentBean stored = ContentBean::fromJson(row);
    // The service's newer text of the note, under the rule of its whole form.
    if (!overtakes(stored, push.time)) return done();
    row.insert("content", content.value("content").toVariant());
    ContentBean note = ContentBean::fromJson(row);
    note.isTranslationText = ContentDataUtils::isTransTextStatus(note);
    note.type = UICons::getBlockTypeString(int(*type));
    note.updateTime = push.time;
    const NoteSyncState::Phase before = NoteSyncState::phaseOf(stored);
    NoteSyncState::apply(note, NoteSyncState::columnsOf(stored), NoteSyncState::Event::pulledNewer);
    // The pushed tag changes first: they name the tags as the service knows
    // them, and a tag renamed here is told apart by the links (see
    // setASyncInsertTagTableList). Tag changes of ours that only waited are
    // dropped after. Those of a send on its way are kept as they are: the
    // text carries no flags and no word of whether that send (a tag change's
    // request, whose answer may be late) reached the service before it, so
    // the row goes out again with them rather than with them turned round.
    store([&](db::Connection& connection) {
        const NoteSyncState::CarriedChanges carried = NoteSyncState::carriedTagChanges(connection, uniqueId, m_userId);
        const QStringList renamedOff = applySideRows(connection);
        if (before == NoteSyncState::Phase::waitingEdit)
            NoteSyncState::overtakeTagChanges(connection, uniqueId, m_userId, before, carried, formText(content, note));
        // A send on its way keeps its tag changes as they are (above).
        keepCarriedChanges(connection, note, carried, false);
        carryRemovalsOfRenamed(connection, note, stored, renamedOff);
        overwrite(connection, note);
    });
    announce(SocketDataType::note, note, content);
    done();
}

// A push that changes one field writes that field (and the update time)
// only, so it never undoes another change of the same note. Whether it
// applies is the pushed forms' rule: a value older than the row, or as old
// as a row holding a change of its own, leaves the row as it is (the later
// change wins). A change of ours that waits keeps waiting, now with the
// field in it; a send on its way may land after the field, so the row goes
// out again once it is answered.
//
// A row whose own change (an edit, on its way or waiting) leaves this flag
// alone takes the pushed flag whatever its time: the row's time is that of
// the edit, and the service's flag is the newest there is (dropped, the
// edit the editor sends whole would carry the older flag over it).
void WebSocketData::updateContentField(const PushFrame& push, const QString& key) {
    const QJsonObject content = mapOf(push);
    if (key == QLatin1String("status") && goneForGood(content)) return;
    const QString uniqueId = content.value("unique_id").toString();
    const std::optional<ContentBean> stored = storedNote(uniqueId);
    if (!stored) {
        if (!uniqueId.isEmpty()) askForPull();  // as for "sync_update_block"
        return;
    }
    const NoteSyncState::Flag flag = key == QLatin1String("is_collect") ? NoteSyncState::collectFlag
                                     : key == QLatin1String("is_todo")  ? NoteSyncState::todoFlag
                                                                        : NoteSyncState::statusFlag;
    const NoteSyncState::Phase phase = NoteSyncState::phaseOf(*stored);
    const bool heldEdit = phase == NoteSyncState::Phase::waitingEdit || phase == NoteSyncState::Phase::sendingEdit;
    const bool ownFlag = NoteSyncState::pendingFlags(uniqueId, m_userId) & flag;
    const qint64 serviceNow = push.time > 0 ? push.time : std::numeric_limits<qint64>::max();
    const bool newer = NoteSyncState::serviceFormReplaces(NoteSyncState::columnsOf(*stored),
                                                          stored->updateTime.value_or(0), push.time, serviceNow);
    if (!newer && !(heldEdit && !ownFlag)) {
        LogUtils::i(QStringLiteral("推送的笔记不比本地待发送的新 =======> ") + uniqueId);
        return;
    }
    std::optional<qint64> value = integerOf(content.value(key));
    if (key == QLatin1String("is_collect") && !value) value = 0;
    // An older flag leaves the edit's time as it is: a pull of the
    // service's form from before the edit must not take the edit back.
    const qint64 time = newer ? push.time : std::max(push.time, stored->updateTime.value_or(0));
    const QVariantMap values{{key, value ? QVariant(*value) : QVariant()}, {"update_time", time}};
    store([&](db::Connection& connection) {
        if (!NoteSyncState::record(connection, stored->uniqueId, m_userId, NoteSyncState::Event::fieldPulled, values))
            throw std::runtime_error("the pushed note is gone");
    });
    if (const std::optional<ContentBean> note = storedNote(uniqueId)) announce(SocketDataType::note, *note);
}

void WebSocketData::_syncUpdateTodo(const PushFrame& push, const Completion<>& done) {
    updateContentField(push, "is_todo");
    done();
}

void WebSocketData::_syncUpdateCollect(const PushFrame& push, const Completion<>& done) {
    updateContentField(push, "is_collect");
    done();
}

void WebSocketData::_syncUpdateStatus(const PushFrame& push, const Completion<>& done) {
    updateContentField(push, "status");
    done();
}

void WebSocketData::_syncUpdateTag(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    const auto model = readTagModel<TagRenameSyncModel>(content, push, QStringLiteral("更新标签："));
    if (const auto type = SyncOperate::instance().tagRenameSync(model)) announce(*type, model, content);
    done();
}

// The content names a note by "unique_id"; attachment changes otherwise
// arrive with "sync_update_block", so this push changes nothing locally.
void WebSocketData::_syncUpdateAttach(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    storedNote(content.value("unique_id").toString());
    done();
}

void WebSocketData::_syncUpdateUserInfo(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    std::optional<UserInfo> user = UserInfoManager::getUserInfo();
    if (!user) return done();
    if (content.value("avatar").isString()) user->avatar = content.value("avatar").toString();
    if (content.value("name").isString()) user->userName = content.value("name").toString();
    UserInfoManager::saveUserInfo(*user);
    eventBus().emit(QStringLiteral("updataUserInfo"));
    done();
}

void WebSocketData::_syncDeleteTag(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    const auto model = readTagModel<TagDeleteSyncModel>(content, push, QStringLiteral("删除标签："));
    if (const auto type = SyncOperate::instance().tagLinkBlockDelete(model)) announce(*type, model);
    done();
}

void WebSocketData::_syncManagerTag(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    const auto model = readTagModel<TagManagerSyncModel>(content, push, QStringLiteral("管理标签："));
    if (SyncOperate::instance().tagManagerSync(model)) announce(SocketDataType::tag, model);
    done();
}

void WebSocketData::_syncAudio_asr(const PushFrame& push, const Completion<>& done) {
    PushRelay::relay(push.kind, push.requestId, push.content.toVariant());
    done();
}

void WebSocketData::_syncRelates(const PushFrame& push, const Completion<>& done) {
    PushRelay::relay(push.kind, push.requestId, push.content.toVariant());
    done();
}

void WebSocketData::_syncParse(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    if (!m_syncParse) {
        LogUtils::e(QStringLiteral("链接解析结果无人处理 =======> ") + content.value("unique_id").toString());
        return done();
    }
    m_syncParse(content, push.time, this, [this, done](std::optional<ContentBean> note) {
        if (note) announce(SocketDataType::note, *note);
        done();
    });
}

void WebSocketData::_syncStopParse(const PushFrame& push, const Completion<>& done) {
    const QJsonObject content = mapOf(push);
    const QString uniqueId = content.value("unique_id").toString();
    if (storedNote(uniqueId)) {
        if (!DBActionHelper::updateByFields(tableName, {{"id", uniqueId}, {"userId", m_userId}},
                                            {{"isParse", enumIndex(IsParse::cancelParse)}}))
            throw std::runtime_error("the extraction state could not be stored");
        if (const std::optional<ContentBean> note = storedNote(uniqueId)) announce(SocketDataType::note, *note);
    }
    done();
}

void WebSocketData::_syncUserPortrait(const PushFrame& push, const Completion<>& done) {
    const UserPortraitWSModel model = UserPortraitWSModel::fromJson(mapOf(push).toVariantMap());
    if (model.isShowPortrait == true) announce(SocketDataType::userPortrait, model);
    done();
}
