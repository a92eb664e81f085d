#pragma once

#include "beans/content_bean.h"
#include "beans/media.h"
#include "db/sqlite_db.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

struct SendResponseModel;

// The rows a failed edit of a note the server already holds leaves behind,
// turned back into the edit's request. The in-place save stores the new
// content first and marks the note uploadFail with pending change edit when
// its "update_content" / "update_block" fails or goes unanswered; its tag
// links and file rows keep their pending actions (1 added, 2 removed). A
// star, to-do or delete whose request failed leaves the same state, with
// the flag marked pending. The offline replay sends such a note again as it
// now is (never as a new note), and the pending flags by their own requests.
namespace OfflineEdit {

// The signed-in user's notes whose edit the server has not taken.
QList<ContentBean> findEditData();

// The note's stored quotes in the form a send carries them.
QJsonArray storedQuotes(const QString& uniqueId);

// The note's tag links with a pending action, as the edit sends them.
QJsonArray pendingTagChanges(const QString& uniqueId);

// The request body; with `withAttachments` it is "update_block"'s: the
// note's flags and its status (unless `withFlags` is false) and
// `attachments`, the file changes.
QJsonObject payload(const ContentBean& note, const QJsonArray& attachments, bool withAttachments,
                    bool withFlags = true);

// What the reply is compared against: a row saved again while the request
// was out is the newer save's, and the reply does not mark it in step.
QString fingerprint(const db::Row& noteRow);

// The time a 200 reply carries (whole seconds), else now.
qint64 replyTime(const SendResponseModel& reply);

// After a 200: the note is in step (syncSuccess, no pending change, the
// server's time, its files as sent), its removed tag links and file rows go
// and the added ones get action 0. One transaction; false when rolled back.
bool storeAccepted(const db::Row& noteRow, const QList<Media>& sentFiles, qint64 serverTime);

}  // namespace OfflineEdit
