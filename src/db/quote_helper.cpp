/*
 * Stores which notes a note quotes, and reads the quote held in a text item. quoteRows checks and
 * converts the JSON before any write; both forms of updateNoteQuote then replace the note's rows
 * through replaceQuotes. The form given a connection works in the caller's transaction and throws,
 * while the other opens its own and answers false. keepQuotedIn only deletes, comparing the stored
 * rows with the ids buildQuote finds in the text.
 */
#include "db/quote_helper.h"

#include "beans/block_tag_model.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"
#include "utils/utils.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kFailure = QStringLiteral("笔记引用存储出错 =======> ");

// Turns a null text into an empty one that is not null.
QString textOrEmpty(const QJsonValue& value) {
    const QString text = LenientJson::text(value.toVariant());
    return text.isNull() ? QStringLiteral("") : text;
}

// Deletes before inserting, so quotes missing from the new list vanish; an empty list just clears
// the note's quotes.
void replaceQuotes(db::Connection& connection, const QString& uniqueId, const QString& userId, const db::Rows& rows) {
    DBManager& manager = DBManager::instance();
    manager.deleteWhere(connection, DbTables::noteQuote,
                        {{QStringLiteral("userId"), userId}, {QStringLiteral("unique_id"), uniqueId}});
    if (!rows.isEmpty()) manager.insertRows(connection, DbTables::noteQuote, rows);
}
}  // namespace

std::optional<db::Rows> QuoteHelper::quoteRows(const QString& uniqueId, const QJsonArray& quotes,
                                               const QString& userId, QString* error) {
    db::Rows rows;
    rows.reserve(quotes.size());
    for (const QJsonValue& quote : quotes) {
        // One bad element rejects the whole list, so the stored quotes stay untouched. An empty
        // array is valid and gives an empty list, not nullopt.
        if (!quote.isObject()) {
            if (error) *error = QStringLiteral("a quote of %1 is not a map").arg(uniqueId);
            return std::nullopt;
        }
        BlockQuoteBean row;
        row.title = textOrEmpty(quote[QStringLiteral("title")]);
        row.uniqueId = uniqueId;
        row.quoteUniqueId = textOrEmpty(quote[QStringLiteral("quote_unique_id")]);
        row.userId = userId;
        row.action = 0;
        rows.append(row.toJson().toVariantMap());
    }
    return rows;
}

void QuoteHelper::updateNoteQuote(db::Connection& connection, const QString& uniqueId, const QJsonArray& quotes) {
    const QString userId = UserInfoManager::getUserId();
    QString error;
    const std::optional<db::Rows> rows = quoteRows(uniqueId, quotes, userId, &error);
    if (!rows) throw db::DbError(error);
    replaceQuotes(connection, uniqueId, userId, *rows);
}

// Without any quote in the text, the id condition is left out and all of the note's quote rows go.
void QuoteHelper::keepQuotedIn(db::Connection& connection, const QString& uniqueId, const QList<ContentItem>& text) {
    QStringList quoted;
    for (const ContentItem& item : text)
        if (item.isQuote()) quoted << buildQuote(item.insert, QString(), std::nullopt).uniqueId;
    QString sql = QStringLiteral("DELETE FROM TABLE_NOTE_QUOTE WHERE userId = ? AND unique_id = ?");
    QVariantList values{UserInfoManager::getUserId(), uniqueId};
    if (!quoted.isEmpty()) {
        // Two quotes give NOT IN (?,?), with their ids bound after the user and note ids. IFNULL
        // is needed because NULL NOT IN (...) is NULL, which would keep a row that has no quote
        // id.
        sql += QStringLiteral(" AND IFNULL(quote_unique_id, '') NOT IN (%1)")
                   .arg(QStringList(quoted.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        for (const QString& id : quoted) values << id;
    }
    connection.execute(sql, values);
}

bool QuoteHelper::updateNoteQuote(const QString& uniqueId, const QJsonArray& quotes) {
    const QString userId = UserInfoManager::getUserId();
    QString error;
    const std::optional<db::Rows> rows = quoteRows(uniqueId, quotes, userId, &error);
    if (!rows) {
        LogUtils::e(kFailure + error);
        return false;
    }
    // The rows are ready by now, so a malformed quote never opens a transaction.
    const bool stored = DBManager::instance().outsideSql(
        [&](db::Connection& connection) { replaceQuotes(connection, uniqueId, userId, *rows); });
    if (!stored) LogUtils::e(kFailure + QStringLiteral("write failed for ") + uniqueId);
    return stored;
}

// Empty text is read as {}, which has no mention, and so gives a default Quote like malformed JSON
// does.
QuoteHelper::Quote QuoteHelper::buildQuote(const QString& opText, const QString& colorText, std::optional<int> temporaryIndex) {
    Quote quote;
    // The default is in ARGB order: FF is full opacity, then red 08, green B8, blue 60.
    quote.color = colorText.isEmpty() ? QColor::fromRgba(0xFF08B860) : Utils::hexToColor(colorText);
    // Only the presence of an index matters: even 0 turns the underline off.
    quote.underline = !temporaryIndex.has_value();
    const QByteArray json = (opText.isEmpty() ? QStringLiteral("{}") : opText).toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Returns a fresh Quote, dropping the colour and underline set above.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return Quote{};
    const QJsonValue mention = doc.object().value(kMentionKey);
    if (!mention.isObject()) return Quote{};
    quote.title = textOrEmpty(mention.toObject().value(QStringLiteral("title")));
    quote.uniqueId = textOrEmpty(mention.toObject().value(QStringLiteral("unique_id")));
    return quote;
}

