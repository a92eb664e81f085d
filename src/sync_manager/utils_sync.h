#pragma once

#include "beans/media.h"
#include "beans/sync_insert_block.h"
#include "beans/tag_list.h"
#include "db/sqlite_db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Sync bookkeeping helpers of the signed-in user, under the shared Utils name.
namespace Utils {

// The event on which the notes page pulls and replays, as on the top bar's
// refresh ("updateAppData").
const QString& updateAppDataEvent();

// The last-pull floor: asks the server for everything.
constexpr qint64 pullTimeFloor = 1711334255;

// The time the next note pull asks from: the stored last note pull time, or
// the floor when the user has no local notes or nothing usable is stored.
qint64 getLastUpdataTime();

// The cached first-frame picture of a video note, "" when there is none.
QString getVideoThumbnail(const QString& uniqueId);

// A note's attachments as the server sends them carry no paths of this
// machine: each keeps the local copy and thumbnail of the stored attachment
// with its file id; a video note's first attachment falls back to the cached
// first frame. `stored` is the note's attachments as stored here.
void keepLocalFiles(const QString& uniqueId, const QString& type, QList<Media>& attachments,
                    const QList<Media>& stored);

}  // namespace Utils


namespace Utils {

// Applies the tag-link changes of a pushed note: action 1 adds the link
// (once per name) and, when the user has no tag of that name yet, the tag;
// action 2 removes the link. Changes without a name are ignored. All in one
// transaction; false (rolled back) when any write failed.
bool setASyncInsertTagTableList(const QList<BlockTags>& changes, const QString& uniqueId, const QString& userId);
// The same inside the caller's block transaction, with the note's row and
// other side rows; throws db::DbError. A removal of a tag this device renamed
// and has not sent takes the link of the new name too; those new names are
// returned (the service may hold them on the note, see WebSocketData).
QStringList setASyncInsertTagTableList(db::Connection& connection, const QList<BlockTags>& changes,
                                       const QString& uniqueId, const QString& userId);

// A rename made here that the service has not taken yet: the row carries
// the tag by its new name, and the service still calls it by its original
// name. The one rule for "renamed here and not yet sent".
bool isUnsentRename(const TagList& tag);
// The tag renamed here from `name` and not sent yet, none when there is no
// such rename. The second form runs inside the caller's transaction.
std::optional<TagList> tagRenamedHere(const QString& name, const QString& userId);
std::optional<TagList> tagRenamedHere(db::Connection& connection, const QString& name, const QString& userId);

// The service's answer to our rename of the tag `sentFrom` to `sent.name`.
// Stored as the sender's copy says (accepted: in step; refused: kept for the
// replay) while the row still renames `sentFrom`; a crossing rename pushed
// meanwhile (see SyncOperate::tagRenameSync) settled, re-pointed or renamed
// it, and the row stays as that push left it: superseded.
enum class RenameAnswer { stored, superseded, failed };
RenameAnswer storeRenameAnswer(TagList sent, const QString& sentFrom, bool accepted, const QString& userId);

// Applies the attachment changes of a pushed note: action 2 removes the
// file row, any other action adds or rewrites it as in step (action 0).
// Changes without a file id are ignored. One transaction, as above.
bool updataWsFileNoteList(const QString& uniqueId, const QString& userId, const QList<Attachment>& changes);
void updataWsFileNoteList(db::Connection& connection, const QString& uniqueId, const QString& userId,
                          const QList<Attachment>& changes);

}  // namespace Utils
