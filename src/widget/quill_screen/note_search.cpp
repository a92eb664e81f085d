/*
 * Builds and runs the note query for the @ pop-up. searchText cleans the typed token, find turns
 * it into a filter and reads the rows, and findAsync posts that same read to the event loop.
 */
#include "widget/quill_screen/note_search.h"

#include "constants/ui_cons.h"
#include "db/db_manager.h"
#include "db/db_user.h"
#include "db/like_pattern.h"

QString NoteSearch::searchText(const QString& token) {
    QString text = token;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // Only the first "@" goes: " @a@b " becomes "a@b".
    if (at >= 0) text.remove(at, 1);
    return text.trimmed();
}

QString NoteSearch::containsPattern(const QString& text) { return LikePattern::contains(text); }

db::Rows NoteSearch::find(const QString& text) {
    // The typed text is a bound value matched literally: a "%" or "_" in it
    // must not widen the search to other notes.
    QString sql = QStringLiteral(
        "SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND status = 1 AND (type = ? OR type = ? OR type = ?)");
    QVariantList values{DbUser::currentUserId()};
    // Values are appended in the order of the placeholders: user id, three types, then the
    // pattern.
    for (const char* type : {"text", "textAndImage", "textAndVideo"})
        values.append(QString::number(UICons::getBlockTypeInt(QLatin1String(type))));
    // A bare "@" leaves an empty text, which lists the notes without a text filter.
    if (!text.isEmpty()) {
        sql += QStringLiteral(" AND searchStr LIKE ? ESCAPE '\\'");
        values.append(containsPattern(text));
    }
    sql += QStringLiteral(" ORDER BY create_time DESC, auto_id DESC");
    return DBManager::instance().selectSql(sql, values);
}

void NoteSearch::findAsync(const QString& text, QObject* context, Completion<db::Rows> done) {
    postToLoop(context, [text, done = std::move(done)] { done(find(text)); });
}
