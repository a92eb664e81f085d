#pragma once

#include "beans/content_bean.h"
#include "beans/media.h"
#include "beans/upload_block.h"
#include "offline/note_sync_state.h"
#include "utils/async.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class SocketManagerUtil;
struct SendResponseModel;

// Sends again the new notes that never reached the server: written while the
// channel was down, or whose send failed. For each such note it uploads the
// files that are still local, rebuilds the upload payload from the database
// and sends it as "upload_block". A note is held in SendingNotes from the
// first upload-token request to the reply, so it is never sent twice at once.
//
// The same run sends again the edits of notes the server holds whose send
// failed (uploadFail with pending change edit; see OfflineEdit), with the
// note's current content, as "update_content" ("update_block" when files
// changed), and after the answer the star, to-do or status changes still
// waiting, by their own requests.
class OfflineData : public QObject {
    Q_OBJECT
public:
    // The service's answer to an edit of a note it does not hold.
    static constexpr int kNoSuchNote = 404;

    static OfflineData& instance();
    explicit OfflineData(SocketManagerUtil& channel, QObject* parent = nullptr);

    // Replays every qualifying note, one after the other; `done` runs once
    // each has been sent (not answered) or left out. Without a pull that
    // read every page just before (`pulled`), a new note whose first upload
    // failed or was cut off is left for a later run: the service may hold it,
    // with the other device's changes, and only the pull tells (it then goes
    // as an edit, see the pull merge); sent whole, it would replace them.
    void uploadNewData(QObject* context = nullptr, Completion<> done = {}, bool pulled = true);

    // The signed-in user's new notes that are not uploaded or failed; with
    // `mayHaveLanded` false, only those none of whose sends went out.
    static QList<ContentBean> findNoteData(bool mayHaveLanded = true);
    // The note's pending tag links as key-sorted maps.
    static QJsonArray getTagList(const QString& uniqueId);
    // The note's pending file rows as attachments.
    static QList<Media> getImageLsit(const QString& uniqueId);
    static QJsonArray findQuoteData(const QString& uniqueId);

    // Prepares and sends one note; `sent` runs when it has been sent or left out.
    void executeNewUpload(const ContentBean& note, int index, std::function<void()> sent);
    void upLoadFile(const QList<Media>& files, const QString& uniqueId, const QString& type,
                    std::optional<qint64> duration, Completion<std::optional<QList<Media>>> done);
    // Sends the payload; sentFiles are the files that go with it, completed
    // in the note and its file rows once the server accepts the note.
    void executeAddWs(const QList<Media>& sentFiles, const ContentBean& note, const UploadBlock& payload, int index);

    // Prepares and sends one failed edit, as its row now is; `sent` as for
    // executeNewUpload. `answered` gets the service's answer code once it
    // answered, or 0 when the edit did not go out.
    void executeEditUpload(const ContentBean& listed, int index, std::function<void()> sent,
                           std::function<void(int)> answered = {});

    // Sends every edit of the user that the service does not hold yet, as
    // the replay does. `settled` gets true once each was answered and no
    // note of the user still waits for an edit or is being sent as one (an
    // edit answered kNoSuchNote, and the caller's own sends `ownSends`, aside).
    void sendPendingEdits(const QSet<QString>& ownSends, QObject* context, Completion<bool> settled);

    static QString progressEvent(const QString& uniqueId);

    // The flag changes of a note in step that still wait for their own
    // requests ("update_collect", "update_todo", "update_status", with the
    // row's values), sent together under one claim of the note.
    void sendPendingFlags(const QString& uniqueId);

private:
    void onReply(const QList<Media>& sentFiles, const QString& uniqueId, const NoteSyncState::TagChanges& sentTags,
                 const SendResponseModel& reply);
    void sendPrepared(const ContentBean& note, QJsonArray attachments, const QList<Media>& sentFiles, int index);
    void sendEdit(const ContentBean& note, const QList<Media>& changes, int index, const QString& sentAs,
                  std::function<void(int)> answered);
    // Uploads the note's files and stores their addresses on their rows;
    // `then` gets the uploaded files, `leaveOut` why they did not go.
    void uploadStored(const QList<Media>& files, const ContentBean& note, std::function<void(const QString&)> leaveOut,
                      std::function<void(const QList<Media>&)> then);
    static QString storedFingerprint(const QString& uniqueId);
    void onEditReply(const QList<Media>& sentFiles, const QString& uniqueId, const QString& sentAs,
                     const SendResponseModel& reply);

    SocketManagerUtil& m_channel;
};
