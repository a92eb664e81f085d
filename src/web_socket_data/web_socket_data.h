#pragma once

#include "beans/socket_listen_data.h"
#include "beans/sync_insert_block.h"
#include "db/sqlite_db.h"
#include "offline/note_sync_state.h"
#include "socket/socket_manager_util.h"
#include "web_socket_data/push_frame.h"
#include "web_socket_data/push_queue.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <optional>

// The handlers of the server's pushes. Each push is applied to the local
// database first (note rows, links, attachment rows, quotes, tags or the
// cached user) and announced afterwards, on dataStream or the event bus.
// A note's row and its side rows are written in one transaction; a push
// whose writes were rolled back is logged and not announced.
// Pushes are applied one at a time in arrival order (PushQueue), so a burst
// of pushes for one note all take effect.
//
// The notes page's controller owns the one instance and listens to
// dataStream; an item announced while nobody listens is lost.
class WebSocketData : public QObject {
    Q_OBJECT
public:
    // The media subsystem's handling of a link-extraction result: the changed
    // note, or nothing.
    using SyncParse = std::function<void(const QJsonObject& result, qint64 time, QObject* context,
                                         Completion<std::optional<ContentBean>> done)>;

    explicit WebSocketData(QObject* parent = nullptr);

    static const QString tableName;
    const QString& userId() const { return m_userId; }

    // Registers the one dispatcher under every push kind's wire name in the
    // WebSocket client's callback map, replacing earlier entries.
    void initializeSocketListener(SocketManagerUtil& client = SocketManagerUtil::instance());
    void onResponse(const SendResponseModel& frame);

    // The dispatcher: one frame of the channel. Frames that are not pushes
    // of a known kind with non-empty content are ignored.
    void onFrame(std::optional<int> code, const QString& event, const std::optional<QString>& message,
                 const std::optional<QString>& content, const QString& requestId);

    void setSyncParse(SyncParse syncParse) { m_syncParse = std::move(syncParse); }
    const PushQueue& queue() const { return m_queue; }

Q_SIGNALS:
    void dataStream(const SocketListenData& item);

private:
    using Handler = void (WebSocketData::*)(const PushFrame&, const Completion<>&);

    void announce(SocketDataType type, SocketListenData::Data data, const QJsonObject& map = {});
    std::optional<ContentBean> storedNote(const QString& uniqueId) const;
    static bool overtakes(const ContentBean& stored, qint64 time);
    static std::optional<QList<ContentItem>> formText(const QJsonObject& content, const ContentBean& note);
    static void overwrite(db::Connection& connection, ContentBean note);
    void keepServiceCreateTime(const ContentBean& stored, const ContentBean& pushed);
    void keepCarriedChanges(db::Connection& connection, ContentBean& note,
                            const NoteSyncState::CarriedChanges& changes, bool sentAfter);
    QStringList applyLinkAndFileChanges(db::Connection& connection, const SyncInsertBlock& block);
    void carryRemovalsOfRenamed(db::Connection& connection, ContentBean& note, const ContentBean& stored,
                                const QStringList& renamedOff);
    void updateContentField(const PushFrame& push, const QString& key);
    bool goneForGood(const QJsonObject& content);

    void _syncInsertBlock(const PushFrame& push, const Completion<>& done);
    void _syncUpdateBlock(const PushFrame& push, const Completion<>& done);
    void _syncUpdateContent(const PushFrame& push, const Completion<>& done);
    void _syncUpdateTodo(const PushFrame& push, const Completion<>& done);
    void _syncUpdateCollect(const PushFrame& push, const Completion<>& done);
    void _syncUpdateStatus(const PushFrame& push, const Completion<>& done);
    void _syncUpdateTag(const PushFrame& push, const Completion<>& done);
    void _syncUpdateAttach(const PushFrame& push, const Completion<>& done);
    void _syncUpdateUserInfo(const PushFrame& push, const Completion<>& done);
    void _syncDeleteTag(const PushFrame& push, const Completion<>& done);
    void _syncManagerTag(const PushFrame& push, const Completion<>& done);
    void _syncAudio_asr(const PushFrame& push, const Completion<>& done);
    void _syncRelates(const PushFrame& push, const Completion<>& done);
    void _syncParse(const PushFrame& push, const Completion<>& done);
    void _syncStopParse(const PushFrame& push, const Completion<>& done);
    void _syncUserPortrait(const PushFrame& push, const Completion<>& done);

    // The handler of each kind, in declaration order of SyncEventType.
    static const std::array<Handler, 16> socketResponseFuncs;

    QString m_userId;
    PushQueue m_queue;
    SyncParse m_syncParse;
};
