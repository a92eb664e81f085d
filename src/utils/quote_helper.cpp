/*
 * Replaces the quote rows that the signed-in user holds for one note. The old rows are deleted by
 * user id and note id, then each quote map becomes a row and the rows are inserted with a single
 * call. An empty list ends after the delete.
 */
#include "utils/quote_helper.h"

#include "beans/block_tag_model.h"
#include "beans/lenient_json.h"
#include "beans/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/log_utils.h"

namespace {
const QString kFailure = QStringLiteral("笔记引用存储出错 =======> ");

// Turns a null text into an empty one, a difference Qt keeps, so the row's text fields are never
// null.
QString textOrEmpty(const QJsonValue& value) {
    const QString text = LenientJson::text(value.toVariant());
    return text.isNull() ? QStringLiteral("") : text;
}
}  // namespace

void QuoteHelper::updateNoteQuote(const QString& uniqueId, const QJsonArray& quotes) {
    const QString userId = UserInfoManager::getUserId();
    // When the delete fails nothing is inserted, or the new rows would stand beside the old ones.
    if (!DBActionHelper::deleteRows(DbTables::noteQuote,
                                    {{QStringLiteral("userId"), userId}, {QStringLiteral("unique_id"), uniqueId}})) {
        LogUtils::e(kFailure + QStringLiteral("delete failed for ") + uniqueId);
        return;
    }
    if (quotes.isEmpty()) return;

    db::Rows rows;
    rows.reserve(quotes.size());
    for (const QJsonValue& quote : quotes) {
        if (!quote.isObject()) {
            LogUtils::e(kFailure + QStringLiteral("a quote is not a map"));
            return;
        }
        BlockQuoteBean row;
        row.title = textOrEmpty(quote[QStringLiteral("title")]);
        row.uniqueId = uniqueId;
        row.quoteUniqueId = textOrEmpty(quote[QStringLiteral("quote_unique_id")]);
        row.userId = userId;
        row.action = 0;
        rows.append(row.toJson().toVariantMap());
    }
    if (!DBActionHelper::insertList(DbTables::noteQuote, rows)) LogUtils::e(kFailure + QStringLiteral("insert failed"));
}
