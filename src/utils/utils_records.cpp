/*
 * Turns note text and delta operations into typed content items, and pulls tag names and quote
 * rows out of a delta. splitFrom() and matchItems() call each other: the first cuts a text at one
 * rule's matches and passes the gaps to the next rule, the second turns a match into items and may
 * send the rest of an overlong tag back. Tag splitting and getTagLists() share tagCutLength(), so
 * both cut a long tag at the same place.
 */
#include "utils/utils_records.h"

#include "beans/lenient_json.h"

#include <QTextBoundaryFinder>

namespace {

const QString kQuoteEmbed = QStringLiteral("styled-embedQuote-mention");

ContentItem makeItem(const QString& text, const QVariantMap& attributes, ElementType type) {
    ContentItem item;
    item.insert = text;
    item.attributes = Attributes::fromJson(attributes);
    // Set after the attributes are read, so the type found by the rules wins over one in the
    // incoming map.
    item.attributes.type = type;
    return item;
}

QList<ContentItem> splitFrom(const QString& text, const QList<RuleBean>& rules, qsizetype from,
                             const QVariantMap& attributes);

QList<ContentItem> matchItems(const QString& match, const RuleBean& rule, const QList<RuleBean>& rules,
                              qsizetype from, const QVariantMap& attributes) {
    switch (rule.type) {
    case ElementType::tag: {
        if (match.size() <= Utils::kTagMaxLength) return {makeItem(match, attributes, ElementType::tag)};
        // Say a tag is "#" and 29 letters: the cut is 21, so the first item is those 21 units plus
        // a space that separates it from the rest. The other 9 letters go back in with the same
        // rule index, since they may hold another tag. The cut is at least 1, so the text shrinks
        // each time and the recursion ends.
        const qsizetype cut = Utils::tagCutLength(match);
        QList<ContentItem> items{makeItem(match.left(cut) + QLatin1Char(' '), attributes, ElementType::tag)};
        items += splitFrom(match.mid(cut), rules, from, attributes);
        return items;
    }
    case ElementType::link: {
        if (Cons::linkPrefix().match(match).hasMatch()) {
            ContentItem item = makeItem(match, attributes, ElementType::link);
            item.attributes.link = match;
            return {item};
        }
        // A bare word with a dot is a link only when it names a known domain;
        // "notes.txt" stays text.
        if (Cons::domainTLDCheck().match(match).hasMatch()) {
            ContentItem item = makeItem(match, attributes, ElementType::link);
            // The link field stays null for a bare domain; only a match with a link prefix stores
            // its own text there.
            item.attributes.link = QString();
            return {item};
        }
        // Text rejected here becomes a final text item; later rules do not see it.
        return {makeItem(match, attributes, ElementType::text)};
    }
    default:
        return {makeItem(match, attributes, rule.type)};
    }
}

// Rules apply in list order, and what an earlier rule matched is not offered to later ones. Take
// "xAyB" with a first rule matching A and a second matching B: "x" passes both rules as text, A
// becomes an item, and "yB" goes to the second rule, giving "y", B and an empty text item. Each
// gap yields at least one item, even when it is empty.
QList<ContentItem> splitFrom(const QString& text, const QList<RuleBean>& rules, qsizetype from,
                             const QVariantMap& attributes) {
    if (from >= rules.size()) return {makeItem(text, attributes, ElementType::text)};
    const RuleBean& rule = rules[from];
    QList<ContentItem> items;
    qsizetype pos = 0;
    auto it = rule.regExp.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // An empty match has no text to turn into an item and would only split the surrounding
        // text in two.
        if (m.capturedLength() == 0) continue;
        items += splitFrom(text.mid(pos, m.capturedStart() - pos), rules, from + 1, attributes);
        items += matchItems(m.captured(), rule, rules, from, attributes);
        pos = m.capturedEnd();
    }
    items += splitFrom(text.mid(pos), rules, from + 1, attributes);
    return items;
}

}  // namespace

namespace Utils {

// Returns how many units of a tag match to keep, "#" included, without cutting through a visible
// character. The result is at least 1 for a match over the limit, which the recursion in
// matchItems() depends on.
qsizetype tagCutLength(const QString& match) {
    const qsizetype limit = kTagMaxLength + 1;  // "#" and 20 units
    if (match.size() <= limit) return match.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, match);
    finder.setPosition(limit);
    if (finder.isAtBoundary()) return limit;
    // If an emoji takes units 20 and 21, position 21 falls inside it and the cut moves back to 20.
    const qsizetype before = finder.toPreviousBoundary();
    // A boundary at 0 or 1 would leave nothing but the "#" at most, so it is not accepted.
    if (before > 1) return before;
    // A single character longer than the limit: keep it whole.
    finder.setPosition(1);
    const qsizetype after = finder.toNextBoundary();
    return after > 0 ? after : limit;
}

QList<ContentItem> splitWithPatterns(const QString& text, const QList<RuleBean>& rules,
                                     const QVariantMap& attributes) {
    return splitFrom(text, rules, 0, attributes);
}

// Converts operations in order and stops at the first one it cannot read; the items gathered so
// far are then discarded and nullopt is returned.
std::optional<QList<ContentItem>> splitWithPatternsText(const QVariantList& delta, const QList<RuleBean>& rules,
                                                        QString* error) {
    QList<ContentItem> items;
    const QVariantMap textOnly{{QStringLiteral("type"), QStringLiteral("text")}};
    for (const QVariant& opValue : delta) {
        const QVariantMap op = opValue.toMap();
        const QVariant insert = op.value(QStringLiteral("insert"));
        if (insert.typeId() == QMetaType::QVariantMap) {
            ContentItem quote;
            // The whole embed is kept as JSON text in the item, so its data survives in a text
            // field.
            quote.insert = LenientJson::encode(LenientJson::toJsonObject(insert.toMap()));
            quote.attributes = Attributes::ofType(ElementType::quote);
            items.append(quote);
        } else if (!insert.isValid() || insert.isNull() ||
                   (insert.typeId() == QMetaType::QString && insert.toString().isEmpty())) {
            // An operation without text still gives one item, so it is not lost from the result.
            ContentItem empty;
            empty.insert = QLatin1String("");
            items.append(empty);
        } else if (insert.typeId() == QMetaType::QString) {
            const QVariant attributes = op.value(QStringLiteral("attributes"));
            // Operations without an attribute map are treated as plain text.
            const QVariantMap attrs = attributes.typeId() == QMetaType::QVariantMap ? attributes.toMap() : textOnly;
            items += splitWithPatterns(insert.toString(), rules, attrs);
        } else {
            if (error) *error = QStringLiteral("an operation's insert is neither text nor an embed");
            return std::nullopt;
        }
    }
    return items;
}

// Lists tag names without the "#", in the order they occur and with repeats. Embeds are skipped.
QStringList getTagLists(const QVariantList& delta) {
    QStringList names;
    for (const QVariant& opValue : delta) {
        const QVariant insert = opValue.toMap().value(QStringLiteral("insert"));
        if (insert.typeId() != QMetaType::QString) continue;
        auto it = Cons::tagPattern().globalMatch(insert.toString());
        while (it.hasNext()) {
            const QString match = it.next().captured();
            if (match.size() <= kTagMaxLength)
                names.append(match.mid(1).trimmed());
            else
                names.append(match.left(tagCutLength(match)).mid(1));
        }
    }
    return names;
}

// Builds one row per quoted note, linking it to the note `uniqueId`. Embeds of other kinds are
// ignored.
QJsonArray getBlockQuoteList(const QVariantList& delta, const QString& uniqueId) {
    QJsonArray quotes;
    QStringList seen;
    for (const QVariant& opValue : delta) {
        const QVariant insert = opValue.toMap().value(QStringLiteral("insert"));
        if (insert.typeId() != QMetaType::QVariantMap) continue;
        const QVariant embed = insert.toMap().value(kQuoteEmbed);
        if (embed.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap data = embed.toMap();
        const QString quoted = LenientJson::text(data.value(QStringLiteral("unique_id")));
        // A note quoted several times gives one row, with the title of its first quote.
        if (seen.contains(quoted)) continue;
        seen.append(quoted);
        quotes.append(QJsonObject{{QStringLiteral("quote_unique_id"), LenientJson::jsonValue(quoted)},
                                  {QStringLiteral("unique_id"), uniqueId},
                                  {QStringLiteral("title"), LenientJson::jsonValue(LenientJson::text(
                                                                 data.value(QStringLiteral("title"))))}});
    }
    return quotes;
}

}  // namespace Utils
