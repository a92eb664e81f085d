/*
 * Sends tag changes (create, top, rename, delete) to the service over the socket channel and hands
 * each reply to the caller's callback together with the tag. Creating and topping a tag go
 * straight out through send(). Rename, delete and the after-edits form of create pass through
 * sendAfterEdits(), which waits for the pending note edits held by m_edits and refreshes the
 * carried note texts from the local database before it calls send(). When those edits do not
 * settle, nothing goes out and the callback gets a locally made reply with code -1.
 */
#include "utils/sync_manager/tag_send_sync.h"

#include "beans/tag_sync_models.h"
#include "beans/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "offline/offline_data.h"
#include "utils/log_utils.h"
#include "utils/point/send_point_manager.h"
#include "utils/socket/request_ids.h"
#include "utils/socket/socket_manager_util.h"

#include <QJsonArray>
#include <QJsonDocument>

// Built on the first call and deliberately reachable only through this pointer: it is not deleted
// at exit, so its destructor does not run during static teardown.
TagSendSync& TagSendSync::instance() {
    static TagSendSync* sync = new TagSendSync(SocketManagerUtil::instance());
    return *sync;
}

TagSendSync::TagSendSync(SocketManagerUtil& channel, QObject* parent)
    : QObject(parent), m_channel(channel), m_edits(std::make_unique<OfflineData>(channel)) {}

// Defined here because the unique_ptr needs the complete OfflineData type to delete it.
TagSendSync::~TagSendSync() = default;

QJsonArray TagSendSync::blockContent(const QList<ContentBean>& notes) {
    QJsonArray out;
    for (ContentBean note : notes) {
        // A note that does not convert is left out, so the result can be shorter than the list.
        // currentBlockContent() relies on this to detect a note it cannot rebuild.
        if (const auto item = SyncTagAndContent::fromJson(note.toDBJson())) out.append(item->toJson());
    }
    return out;
}

// Rebuilds each listed entry from the note's row as it stands now, looked up by unique_id and the
// signed-in user. Order and length stay those of `listed`.
QJsonArray TagSendSync::currentBlockContent(const QJsonArray& listed) {
    const QString userId = UserInfoManager::getUserId();
    QJsonArray out;
    for (const QJsonValue& v : listed) {
        const QString uid = v.toObject().value(QStringLiteral("unique_id")).toString();
        const db::Rows rows = DBActionHelper::findOne(
            DbTables::noteList, {{QStringLiteral("unique_id"), uid}, {QStringLiteral("userId"), userId}});
        // Given one note, blockContent() returns one entry or none. None, or no local row, means
        // the entry built when the change was made is sent unchanged rather than dropped.
        const QJsonArray current = rows.isEmpty() ? QJsonArray() : blockContent({ContentBean::fromJson(rows.first())});
        out.append(current.isEmpty() ? v : current.first());
    }
    return out;
}

void TagSendSync::send(const QString& event, const QJsonObject& body, const TagList& tag, const QString& logLabel,
                       Callback callback, std::function<void()> after) {
    // Ids are the time in milliseconds and the event; the clock helper never
    // hands out the same millisecond twice, so two changes cannot share a reply slot.
    SendRequestModel request(QString::number(RequestIds::nextMillis()) + event, event,
                             QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // The reply arrives after this function has returned, so the tag, label and callbacks are
    // captured by value. `after` runs last, once the caller has seen the reply.
    m_channel.sendMessage(request, this, [tag, logLabel, callback, after](const SendResponseModel& reply) {
        LogUtils::i(logLabel + QString::fromUtf8(QJsonDocument(reply.toJson()).toJson(QJsonDocument::Compact)));
        if (callback) callback(tag, reply);
        if (after) after();
    });
}

void TagSendSync::sendAfterEdits(const QString& event, const QJsonObject& body, const TagList& tag,
                                 const QString& logLabel, Callback callback) {
    // The notes this change carries are being sent by it.
    QSet<QString> carried;
    for (const QJsonValue& v : body.value(QStringLiteral("block_content")).toArray())
        carried.insert(v.toObject().value(QStringLiteral("unique_id")).toString());
    m_edits->sendPendingEdits(carried, this, [this, event, body, tag, logLabel, callback](bool settled) {
        // The service takes the texts the request carries as the notes'
        // rewritten texts: they are read now, not when the change was made
        // (a newer form of a note may have come in while the edits went).
        if (settled) {
            QJsonObject current = body;
            const QJsonArray listed = body.value(QStringLiteral("block_content")).toArray();
            // Without listed notes the body stays as it was, so a request that had no
            // block_content does not gain an empty one.
            if (!listed.isEmpty()) current.insert(QStringLiteral("block_content"), currentBlockContent(listed));
            return send(event, current, tag, logLabel, callback);
        }
        LogUtils::i(logLabel + QStringLiteral(": held until the pending edits are in"));
        // No request was made on this path. The callback still runs, so a caller waiting for an
        // answer is released and can tell the change did not go out by the code.
        SendResponseModel held;
        held.event = event;
        held.code = -1;
        if (callback) callback(tag, held);
    });
}

namespace {
QJsonObject managerBody(const TagList& tag) {
    const auto model = TagManagerSyncModel::fromJson(tag.toDBJson());
    // If the tag's row form does not fit the sync model, the body falls back to the name alone.
    return model ? model->toJson() : QJsonObject{{"name", tag.name}};
}
}  // namespace

void TagSendSync::addTagSend(const TagList& tag, Callback callback) {
    send(QStringLiteral("manager_tag"), managerBody(tag), tag, QStringLiteral("tag 新增同步完成"), std::move(callback),
         [] { SendPointManager::instance().sendPointActionType(PointActionType::tagNew); });
}

// Waits for pending note edits first. Unlike addTagSend(), it records no tagNew action.
void TagSendSync::addTagSendAfterEdits(const TagList& tag, Callback callback) {
    sendAfterEdits(QStringLiteral("manager_tag"), managerBody(tag), tag, QStringLiteral("tag 新增同步完成"),
                   std::move(callback));
}

void TagSendSync::topTagSend(const TagList& tag, Callback callback) {
    send(QStringLiteral("manager_tag"), managerBody(tag), tag, QStringLiteral("tag 新增同步完成"), std::move(callback));
}

void TagSendSync::renameTagSend(const TagList& tag, Callback callback, const QList<ContentBean>& notes) {
    TagRenameSyncModel model;
    model.oldName = tag.originalName.isNull() ? QStringLiteral("") : tag.originalName;
    model.newName = tag.name.isNull() ? QStringLiteral("") : tag.name;
    QJsonObject body = model.toJson();
    // The entries added here mainly tell sendAfterEdits() which notes to read again; their texts
    // go out only for notes that cannot be rebuilt at sending time.
    body.insert(QStringLiteral("block_content"), blockContent(notes));
    sendAfterEdits(QStringLiteral("update_tag"), body, tag, QStringLiteral("tag 重命名同步完成"), std::move(callback));
}

void TagSendSync::deleteTagSend(const TagList& tag, Callback callback, const QList<ContentBean>& notes, bool onlyTag) {
    TagDeleteSyncModel model;
    // The flag travels as a number: 1 when only the tag goes, 0 otherwise.
    model.isOnlyDelete = onlyTag ? 1 : 0;
    model.name = tag.name.isNull() ? QStringLiteral("") : tag.name;
    QJsonObject body = model.toJson();
    body.insert(QStringLiteral("block_content"), blockContent(notes));
    sendAfterEdits(QStringLiteral("delete_tag"), body, tag, QStringLiteral("tag 删除同步完成"), std::move(callback));
}
