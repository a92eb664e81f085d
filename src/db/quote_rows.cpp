/*
 * Turns pulled quote maps into rows, then swaps them for the listed notes' old ones; both steps
 * need the same userId.
 */
#include "db/quote_rows.h"

#include "db/db_tables.h"
#include "db/side_rows.h"
#include "utils/log_utils.h"

namespace QuoteRows {

db::Rows setNewQuoteTableList(const QList<QVariantMap>& quotes, const QString& userId) {
    db::Rows rows;
    rows.reserve(quotes.size());
    for (const QVariantMap& quote : quotes) {
        // The map's own title is ignored; a missing id reads as a null string and its row is still
        // added.
        rows.append({{"title", quoteTitle},
                     {"unique_id", quote.value("unique_id").toString()},
                     {"quote_unique_id", quote.value("quote_unique_id").toString()},
                     {"userId", userId},
                     {"action", 0}});
    }
    return rows;
}

// A listed note with nothing in `rows` ends up without quotes.
bool batchingDbQuoteNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId) {
    const bool stored = SideRows::replaceForNotes(DbTables::noteQuote, userId, uniqueIds, rows);
    if (!stored) LogUtils::e(QStringLiteral("笔记引用存储出错 =======> ") + uniqueIds.join(','));
    return stored;
}

}  // namespace QuoteRows
