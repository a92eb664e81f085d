#include "sync_manager/tag_send_sync.h"

#include "beans/tag_sync_models.h"
#include "beans/content_item.h"
#include "db/db_action_helper.h"
#include "offline/offline_data.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "point/send_point_manager.h"
#include "socket/request_ids.h"
#include "socket/socket_manager_util.h"
#include "sync_manager/utils_sync.h"
#include "db/content_utils.h"

#include <QJsonArray>
#include <QJsonDocument>

TagSendSync& TagSendSync::instance() {
    static TagSendSync* sync = new TagSendSync(SocketManagerUtil::instance());
    return *sync;
}

TagSendSync::TagSendSync(SocketManagerUtil& channel, QObject* parent)
    : QObject(parent), m_channel(channel), m_edits(std::make_unique<OfflineData>(channel)) {}

TagSendSync::~TagSendSync() = default;

QJsonArray TagSendSync::blockContent(const QList<ContentBean>& notes) {
    QJsonArray out;
    for (ContentBean note : notes) {
        if (const auto item = SyncTagAndContent::fromJson(note.toDBJson())) out.append(item->toJson());
    }
    return out;
}

QJsonArray TagSendSync::currentBlockContent(const QList<ContentBean>& notes, const QString& removed,
                                            const QString& added) {
    if (notes.isEmpty()) return {};
    QVariantList ids;
    for (const ContentBean& note : notes) ids.append(note.uniqueId);
    QHash<QString, ContentBean> stored;
    for (const db::Row& row : DBActionHelper::findConditions(
             {{QStringLiteral("userId"), notes.first().userId}, {QStringLiteral("unique_id"), ids}})) {
        ContentBean note = ContentBean::fromJson(row);
        stored.insert(note.uniqueId, note);
    }
    QList<ContentBean> current;
    // Each text with the tag change applied (a text rewritten so already
    // stays as it is).
    for (const ContentBean& listed : notes) {
        ContentBean note = stored.value(listed.uniqueId, listed);
        ContentUtils::changeTagItems(note.content, removed, added);
        current.append(note);
    }
    return blockContent(current);
}

const QString& TagSendSync::sendRefusedEvent() {
    static const QString name = QStringLiteral("tagSendRefused");
    return name;
}

TagSendSync::Callback TagSendSync::announcing(Callback callback) {
    return [callback = std::move(callback)](const TagList& tag, const SendResponseModel& reply) {
        if (callback) callback(tag, reply);
        // After the callback, which leaves the change waiting in the tag's
        // row: on a steady channel nothing else would send it before the
        // next connection.
        if (reply.code != 200) EventBus::instance().emit(sendRefusedEvent(), tag.name);
    };
}

void TagSendSync::send(const QString& event, const QJsonObject& body, const TagList& tag, const QString& logLabel,
                       Callback callback, std::function<void()> after) {
    // Ids are the time in milliseconds and the event; the clock helper never
    // hands out the same millisecond twice, so two changes cannot share a reply slot.
    SendRequestModel request(QString::number(RequestIds::nextMillis()) + event, event,
                             QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    m_channel.sendMessage(request, this, [tag, logLabel, callback, after](const SendResponseModel& reply) {
        LogUtils::i(logLabel + QString::fromUtf8(QJsonDocument(reply.toJson()).toJson(QJsonDocument::Compact)));
        if (callback) callback(tag, reply);
        if (after) after();
    });
}

void TagSendSync::sendAfterEdits(const QString& event, const QJsonObject& body, const TagList& tag,
                                 const QString& logLabel, Callback callback, std::function<QJsonArray()> listed,
                                 Gate stillDue) {
    // The notes this change carries are being sent by it.
    QSet<QString> carried;
    for (const QJsonValue& v : body.value(QStringLiteral("block_content")).toArray())
        carried.insert(v.toObject().value(QStringLiteral("unique_id")).toString());
    m_edits->sendPendingEdits(carried, this,
                              [this, event, body, tag, logLabel, callback, listed, stillDue](bool settled) {
        if (settled && (!stillDue || stillDue())) {
            QJsonObject going = body;
            if (listed) going.insert(QStringLiteral("block_content"), listed());
            return send(event, going, tag, logLabel, callback);
        }
        LogUtils::i(logLabel + (settled ? QStringLiteral(": held back as no longer due")
                                        : QStringLiteral(": held until the pending edits are in")));
        SendResponseModel held;
        held.event = event;
        held.code = -1;
        if (callback) callback(tag, held);
    });
}

namespace {
QJsonObject managerBody(const TagList& tag) {
    const auto model = TagManagerSyncModel::fromJson(tag.toDBJson());
    return model ? model->toJson() : QJsonObject{{"name", tag.name}};
}
}  // namespace

void TagSendSync::addTagSend(const TagList& tag, Callback callback) {
    send(QStringLiteral("manager_tag"), managerBody(tag), tag, QStringLiteral("tag 新增同步完成"),
         announcing(std::move(callback)), [] { SendPointManager::instance().sendPointActionType(PointActionType::tagNew); });
}

void TagSendSync::addTagSendAfterEdits(const TagList& tag, Callback callback) {
    sendAfterEdits(QStringLiteral("manager_tag"), managerBody(tag), tag, QStringLiteral("tag 新增同步完成"),
                   announcing(std::move(callback)));
}

void TagSendSync::topTagSend(const TagList& tag, Callback callback) {
    send(QStringLiteral("manager_tag"), managerBody(tag), tag, QStringLiteral("tag 新增同步完成"),
         announcing(std::move(callback)));
}

namespace {
// A rename or removal names the tag alone, and the service changes every
// note of that name it holds when it takes the request. The other device's
// note with the name may have reached it first and come here only after the
// request went (its push made before the change), so this device holds
// that note in its older form, in step: once the request went, the
// service's newer forms are pulled. Any answer but "not sent" counts, a
// refusal or no answer in time too: the service may have taken it.
TagSendSync::Callback pullingOnceSent(TagSendSync::Callback callback) {
    return [callback = std::move(callback)](const TagList& tag, const SendResponseModel& reply) {
        if (callback) callback(tag, reply);
        if (reply.code != -1) eventBus().emit(Utils::updateAppDataEvent());
    };
}
}  // namespace

void TagSendSync::renameTagSend(const TagList& tag, Callback callback, const QList<ContentBean>& notes) {
    TagRenameSyncModel model;
    model.oldName = tag.originalName.isNull() ? QStringLiteral("") : tag.originalName;
    model.newName = tag.name.isNull() ? QStringLiteral("") : tag.name;
    QJsonObject body = model.toJson();
    body.insert(QStringLiteral("block_content"), blockContent(notes));
    sendAfterEdits(QStringLiteral("update_tag"), body, tag, QStringLiteral("tag 重命名同步完成"),
                   announcing(pullingOnceSent(std::move(callback))),
                   [notes, oldName = model.oldName, newName = model.newName] {
                       return currentBlockContent(notes, oldName, newName);
                   });
}

void TagSendSync::deleteTagSend(const TagList& tag, Callback callback, const QList<ContentBean>& notes, bool onlyTag,
                                Gate stillDue) {
    TagDeleteSyncModel model;
    model.isOnlyDelete = onlyTag ? 1 : 0;
    model.name = tag.name.isNull() ? QStringLiteral("") : tag.name;
    QJsonObject body = model.toJson();
    body.insert(QStringLiteral("block_content"), blockContent(notes));
    sendAfterEdits(QStringLiteral("delete_tag"), body, tag, QStringLiteral("tag 删除同步完成"),
                   announcing(pullingOnceSent(std::move(callback))),
                   [notes, name = model.name] { return currentBlockContent(notes, name, QString()); },
                   std::move(stillDue));
}
