#pragma once

#include "beans/content_bean.h"
#include "beans/media.h"
#include "offline/note_sync_state.h"
#include "utils/async.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class ContentController;
class ContentListController;
class SocketManagerUtil;
struct SendResponseModel;

// One save of a note edited in place, from the stored rows to the applied
// reply. It owns everything the save needs (the note, the strip, the kept
// attachments, the tag changes, the new content), so it outlives the editor
// that started it: the editor closes at the save's first step, while the
// upload, the request and its reply are still to come. It deletes itself
// when it has ended.
//
// The stored note, its tag links, new tags, quotes and file rows are written
// in one transaction; the row shows the saving note (upload state
// uploading). New files then go to the object store, and the change goes to
// the server as "update_block" (attachments changed, or a change of the note
// was pending before the save) or "update_content"; the star, to-do and
// status it sends and writes are the row's, never the editor's copy.
// A reply of 200 marks the note syncSuccess with the server's time; any
// other reply, or a failed upload, marks it uploadFail (pending change edit
// unless it was never uploaded) and shows "更新失败". Saves of one note run
// through EditSaveQueue: in order, and only the newest one's reply is
// applied.
class EditContentSave : public QObject {
    Q_OBJECT
public:
    static inline const QString kUpdateFailed = QStringLiteral("更新失败");
    static inline const QString kStoreFailed = QStringLiteral("保存失败，请重试");

    struct Setup {
        ContentBean note;       // the note as the editor had it
        QList<Media> images;    // the strip, removed entries (action 2) included
        QList<Media> uploads;   // the local files to upload, sizes read
        QJsonArray mergedContent;
        QString contentText;    // the document's plain text
        bool isVideoSelected = false;
        bool isAppend = false;  // edited in the follow-up dialog
        std::function<void(const ContentBean&)> onSaved;
        QPointer<ContentController> page;
        QPointer<ContentListController> listVm;
        SocketManagerUtil* channel = nullptr;  // the process's own when null
    };

    // Starts a save; `finished` runs once it has ended (reply applied, or
    // the failure that ends it).
    static void start(Setup setup, Completion<> finished = {});

    // Two neighbouring text inserts whose attributes are the same become one.
    static QJsonArray mergeDelta(const QJsonArray& delta);
    // The type the note has after the edit.
    static QString newType(const ContentBean& note, const QList<Media>& images, const QString& contentText,
                           bool isVideoSelected);
    // The time a 200 reply carries, else now (seconds).
    static qint64 replyTime(const SendResponseModel& reply);

private:
    EditContentSave(Setup setup, Completion<> finished);

    void upDataContentText();
    // False when the database refused the save (nothing of it is kept).
    bool storeLocally();
    void moveState(NoteSyncState::Event event);
    void settleSuperseded(bool accepted);
    void sendQueued(std::function<void()> done);
    // The stored text, as a comparable form.
    std::optional<QString> storedText() const;
    static std::optional<QString> textOf(const std::optional<ContentBean>& row);
    // The row's text was replaced while this save waited its turn; true
    // when so, and the save is settled.
    bool replacedWhileWaiting();
    void upLoadFile(Completion<std::optional<QList<Media>>> done);
    void onUploadFailed();
    void takeUploaded(const QList<Media>& uploaded);
    QJsonObject payload(bool withAttachments) const;
    void updateContentInstruction();
    void updateBlockInstruction();
    void onContentReply(const SendResponseModel& reply);
    void onBlockReply(const SendResponseModel& reply);
    void markFailed(const QList<Media>& attachments);
    // The service's newer form was written over the note while this save
    // was out; true when so, and the save is settled.
    bool overtaken(bool accepted, qint64 serviceTime);
    // Only the newest save of the note writes the note.
    bool superseded() const;
    void writeNote();
    void takeStoredFlags(db::Connection& connection, ContentBean& note) const;
    void takeStoredFlags(ContentBean& note) const;
    // The flags this save's "update_block" carried that the row no longer
    // holds go again by their own requests (see onBlockReply).
    void markFlagsMovedOn();
    void updateBlockAndTag();
    void setFileSaveLoca();
    void refreshContentUI();
    void showInList(ContentBean note);
    void end();
    SocketManagerUtil& channel() const;

    Setup m_setup;
    Completion<> m_finished;
    ContentBean m_model;        // the new content, tags, quotes and search text
    QString m_type;
    QList<Media> m_kept;        // the attachments that stay, uploaded ones with their new url
    QJsonArray m_merged;        // {"name", "action"} per tag: 0 kept, 1 added, 2 removed
    QJsonArray m_blockTags;     // the changed ones, as sent
    QString m_userId;
    int m_ticket = 0;
    bool m_wasNew = false;  // the service had never accepted the note
    bool m_heldPending = false;  // the service holds the note, and a change of it was pending before this save
    bool m_editEnded = false;
    QString m_storedText;  // the row's text as this save stored it
    std::optional<ContentBean> m_sentFlags;  // the star, to-do and status "update_block" carried
    std::function<void()> m_queueDone;
};
