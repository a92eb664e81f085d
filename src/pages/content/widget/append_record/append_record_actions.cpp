/*
 * Carries out the actions on an appended record: edit, copy, delete and upload again. Editing and
 * uploading are handed to whatever dialog or composer is registered, and nothing opens or uploads
 * when there is none. Deletion goes from the confirmation to deleteRecord, which reserves the
 * record, takes it out of the listed note, sends the request and updates the local store only
 * after a reply of 200. The reservation is shared with other senders of the record and must be
 * released when the reply comes.
 */
#include "pages/content/widget/append_record/append_record_actions.h"

#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "utils/clock.h"
#include "db/shorthand_action_helper.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_services.h"
#include "platform/utils_system.h"
#include "point/send_point_manager.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/dialog/affirm_dialog_widget.h"

#include <QJsonDocument>

AppendRecordActions::AppendRecordActions(ContentController* page, SocketManagerUtil* channel, QObject* parent)
    : QObject(parent), m_page(page), m_channel(channel) {}

// The page given at construction wins while it lives; after that the registered one is used. The
// result can still be null, so callers check it.
ContentController* AppendRecordActions::page() const {
    return m_page ? m_page.data() : ServiceRegistry::find<ContentController>();
}

SocketManagerUtil& AppendRecordActions::channel() const {
    return m_channel ? *m_channel : SocketManagerUtil::instance();
}

void AppendRecordActions::onEditTap(const ContentBean& parentNote, const ContentBean& record, QWidget* context) {
    if (auto* dialog = ServiceRegistry::find<AppendRecordDialog>())
        dialog->showAppendRecordEditDialog(context, parentNote, record);
    PointActionTypeSend::send(PointActionType::appendRecordEdit);
}

void AppendRecordActions::onCopyTap(const ContentBean& record) {
    Utils::copyTextToClipboard(getCopyValue(record.content));
    PointActionTypeSend::send(PointActionType::appendRecordCopy);
}

void AppendRecordActions::onDeleteTap(const ContentBean& parentNote, const ContentBean& record, QWidget* context) {
    if (!ConnectivityManager::getInstance().isConnect()) return ToastUtil::showWarning(kOffline);
    // The dialog may still be open when this object is gone; the handler then closes it and
    // deletes nothing. Both notes are captured by value for the same reason.
    QPointer<AppendRecordActions> self(this);
    AffirmDialogWidget::show(context, kDeleteTitle, kDeleteMessage, kCancel, kConfirm,
                             [self, parentNote, record](AffirmDialogWidget* dialog) {
                                 dialog->pop();
                                 if (self) self->deleteRecord(parentNote, record);
                             });
    PointActionTypeSend::send(PointActionType::appendRecordSureDelete);
}

void AppendRecordActions::deleteRecord(const ContentBean& parentNote, ContentBean record, Completion<> done) {
    // Held from the request to its answer, so no replay of the record (which
    // carries its status as stored, live) goes out meanwhile and lands after
    // the deletion; one already on its way is waited for.
    const QString userId = UserInfoManager::getUserId();
    // The order matters: tryBegin takes the reservation, so it is tried only once nothing is still
    // sending. When either test refuses, the reservation is not ours and must not be ended here.
    if (NoteSyncState::stillSending(record.uniqueId, userId) || !SendingNotes::tryBegin(record.uniqueId)) {
        ToastUtil::showWarning(kUploading);
        if (done) done();
        return;
    }
    if (ContentController* listed = page()) {
        // The record leaves the list at once, before the server answers. The function returns true
        // just for the parent note, and only if a record was really removed from it.
        listed->changeListedNotes([&](ContentBean& n) {
            if (n.uniqueId != parentNote.uniqueId) return false;
            return n.appendRecords.removeIf([&](const ContentBean& r) { return r.uniqueId == record.uniqueId; }) > 0;
        });
    }
    // The record is this method's own copy, so the caller's keeps its status. The status must be
    // set before the body is made, as the whole record is sent.
    record.status = 2;
    const QString body = QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
    // The reply works with the id and the user as they were at the request, so a change of user in
    // between does not redirect the stored change.
    const QString uniqueId = record.uniqueId;
    channel().sendMessage(ScoketHepper::getSendRequestModel(QStringLiteral("update_status"), QStringLiteral("delete"), body),
                          this, [uniqueId, userId, done](const SendResponseModel& reply) {
                              // Released first and for every outcome; a record left reserved would
                              // be refused by tryBegin at the next attempt.
                              SendingNotes::end(uniqueId);
                              // Not connected and no reply in time included: the row stays as it is.
                              // A taken deletion is the record's change: an edit of it still to send
                              // (or on its way) goes out again with the status, never without it.
                              if (reply.code.value_or(0) == 200) {
                                  // Reached only with code 200; a reply without a code counts as 0
                                  // and takes the warning branch.
                                  const QVariantMap values{{QStringLiteral("status"), 2},
                                                           {QStringLiteral("update_time"), Clock::instance().serviceSeconds()}};
                                  // The server has already accepted the deletion here, so a
                                  // failure to store it is logged and not shown to the user.
                                  if (!NoteSyncState::recordTaken(uniqueId, userId,
                                                                  NoteSyncState::Event::deleted, values))
                                      LogUtils::e(QStringLiteral("追记删除存储失败 =======> ") + uniqueId);
                              } else
                                  ToastUtil::showWarning(kFailed);
                              if (done) done();
                          });
    PointActionTypeSend::send(PointActionType::appendRecordSureDelete);
}

void AppendRecordActions::onReUploadTap(const ContentBean& record) {
    // A record without attachments has no file to send again, so the tap does nothing.
    if (record.attachment.isEmpty()) return;
    if (auto* composer = ServiceRegistry::find<ContentBottomController>()) composer->fileReUpload(record.attachment, record);
}
