/*
 * Decodes a quote operation's JSON into the title, id, colour and underline to draw, giving a
 * default Quote when the JSON or its mention object cannot be read.
 */
#include "widget/build_text/quote_span.h"

#include "utils/utils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace QuoteSpan {

namespace {
// A text field of the mention; numbers are taken as their text.
QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    // An id written as the number 42 becomes "42"; booleans, null, arrays and objects give an
    // empty string.
    if (value.isDouble()) return value.toVariant().toString();
    return QString();
}
}  // namespace

Quote buildQuote(const QString& opText, const QString& colorText, std::optional<int> temporaryIndex) {
    Quote quote;
    quote.color = colorText.isEmpty() ? QColor::fromRgba(0xFF08B860) : Utils::hexToColor(colorText);
    quote.underline = !temporaryIndex.has_value();
    // An empty text would fail to parse; {} parses but has no mention, so it ends as an empty
    // quote below.
    const QByteArray json = (opText.isEmpty() ? QStringLiteral("{}") : opText).toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Returns a fresh Quote, dropping the colour and underline set above.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return Quote{};
    const QJsonValue mention = doc.object().value(kMentionKey);
    if (!mention.isObject()) return Quote{};
    quote.title = textOf(mention.toObject().value(QStringLiteral("title")));
    quote.uniqueId = textOf(mention.toObject().value(QStringLiteral("unique_id")));
    return quote;
}

}  // namespace QuoteSpan
