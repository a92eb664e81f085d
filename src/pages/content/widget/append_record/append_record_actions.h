#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"

#include <QObject>
#include <QPointer>

class ContentController;
class QWidget;
class SocketManagerUtil;

// What the buttons of a follow-up record's card do: edit it in the
// follow-up dialog, copy its text, delete it after a confirmation (online
// only), and send a failed video record again.
class AppendRecordActions : public QObject {
    Q_OBJECT
public:
    static inline const QString kOffline = QStringLiteral("网络异常,请稍后重试");
    static inline const QString kFailed = QStringLiteral("操作失败");
    static inline const QString kUploading = QStringLiteral("正在上传中，请稍后");
    static inline const QString kDeleteTitle = QStringLiteral("删除");
    static inline const QString kDeleteMessage = QStringLiteral("追记删除后无法恢复，是否确定删除？");
    static inline const QString kCancel = QStringLiteral("取消");
    static inline const QString kConfirm = QStringLiteral("确定删除");

    // Without a page or channel given, the registered ContentController and
    // the process's channel are used.
    explicit AppendRecordActions(ContentController* page = nullptr, SocketManagerUtil* channel = nullptr,
                                 QObject* parent = nullptr);

    void onEditTap(const ContentBean& parentNote, const ContentBean& record, QWidget* context);
    void onCopyTap(const ContentBean& record);
    // Offline: a warning and nothing else. Otherwise the confirm dialog,
    // whose "确定删除" runs deleteRecord.
    void onDeleteTap(const ContentBean& parentNote, const ContentBean& record, QWidget* context);
    // The record leaves its parent's card at once and goes to the server as
    // "update_status" with status 2; only once the server has said 200 does
    // its row go to the recycle bin, else "操作失败". `done` runs after the reply.
    // A record being sent (a replay of its edit) is left as it is, with
    // "正在上传中，请稍后": the replay carries its status as stored.
    void deleteRecord(const ContentBean& parentNote, ContentBean record, Completion<> done = {});
    // The attachments of a failed video record, and the record, once more.
    void onReUploadTap(const ContentBean& record);

private:
    ContentController* page() const;
    SocketManagerUtil& channel() const;

    QPointer<ContentController> m_page;
    SocketManagerUtil* m_channel = nullptr;
};
