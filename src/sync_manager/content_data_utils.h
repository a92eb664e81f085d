#pragma once

#include "beans/content_bean.h"
#include "db/sqlite_db.h"
#include "utils/async.h"

#include <QJsonObject>
#include <QList>

namespace pk_block_list {
class PkBlockList;
}

// Turning pulled notes into local rows, and the small note routines shared
// by the push handlers and the note list.
namespace ContentDataUtils {

// What one merge of a pulled page wrote.
struct MergeResult {
    bool committed = false;
    int inserted = 0;
    int updated = 0;
    int skipped = 0;  // the local row was newer
    int refused = 0;  // a time too large to be one (logged, not stored)
};

// Merges one page of pulled notes (their JSON forms) by update time alone: a
// pulled note replaces the local row when its update time is greater than or
// equal to the local one; a newer local row stays, and so do its links,
// attachment rows and quote rows. The page is written in one transaction.
MergeResult saveBDNoteList(const QList<QJsonObject>& items);
// The same for notes already read from a pull reply (DioManager's pull), so
// that a page is not turned into JSON and read back on the way.
MergeResult saveBDNoteList(const QList<ContentBean>& notes);
MergeResult saveBDNoteList(const pk_block_list::PkBlockList& reply);

// Refreshes the signed-in user from the server ("/v1/user/info"), saves it
// and announces "updataUserInfo". On failure the cached user stays.
void getUserInfo(QObject* context, Completion<> done = {});

// The transcription state a voice or audio note has by its content.
TransTexting isTransTextStatus(const ContentBean& note);

// The user's links of a note whose action is one of `actions`.
db::Rows findTagData(const QList<qint64>& actions, const QString& uniqueId);
// The user's quote rows of a note.
db::Rows findQuoteData(const QString& uniqueId);
// Links the note to each name with the given action (0 in step, 1 added),
// or sets the action of a link that exists. One transaction; false (logged)
// when it was rolled back.
bool setTagBlockSaveLoca(const QStringList& names, const QString& uniqueId, qint64 action);

}  // namespace ContentDataUtils
