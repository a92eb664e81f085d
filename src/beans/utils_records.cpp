/*
 * Breaks an editor's Delta down into content items, tag names and quote records. For the items, a
 * text insert goes to splitInto, which applies the rules one at a time: text between matches moves
 * on to the next rule, and a match goes to matchInto, which makes an item of it or, for a long
 * tag, sends the rest back to splitInto. Tag names and quotes come from separate passes over the
 * Delta. Both the item pass and the tag-name pass ask tagCutLength where a long tag ends, so they
 * cut the same match at the same place.
 */
#include "beans/utils_records.h"

#include "utils/lenient_json.h"

#include <QTextBoundaryFinder>

namespace {

const QString kQuoteEmbed = QStringLiteral("styled-embedQuote-mention");

// The given type replaces whatever type the operation's attributes carried; the other attributes
// are kept.
ContentItem makeItem(const QString& text, const Attributes& attributes, ElementType type) {
    ContentItem item;
    item.insert = text;
    item.attributes = attributes;
    item.attributes.type = type;
    return item;
}

// The pieces go straight into `out`: a text of many matches was otherwise
// copied once more at every rule it passed through, and a long tag's rest
// once more at every cut.
void splitInto(QList<ContentItem>& out, const QString& text, const QList<RuleBean>& rules, qsizetype from,
               const Attributes& attributes);

// A match becomes a finished item that later rules do not see; only the rest of an overlong tag is
// split further, starting again at the current rule.
void matchInto(QList<ContentItem>& out, const QString& match, const RuleBean& rule, const QList<RuleBean>& rules,
               qsizetype from, const Attributes& attributes) {
    switch (rule.type) {
    case ElementType::tag: {
        if (match.size() <= Utils::kTagMaxLength) return out.append(makeItem(match, attributes, ElementType::tag));
        // With the limit of 20, a match of 25 plain units is cut at 21: the first item holds those
        // 21 units and a space, and the last 4 go back to splitInto. The cut is above zero, so the
        // rest gets shorter each time and the recursion ends.
        const qsizetype cut = Utils::tagCutLength(match);
        out.append(makeItem(match.left(cut) + QLatin1Char(' '), attributes, ElementType::tag));
        return splitInto(out, match.mid(cut), rules, from, attributes);
    }
    case ElementType::link: {
        if (Cons::linkPrefix().match(match).hasMatch()) {
            ContentItem item = makeItem(match, attributes, ElementType::link);
            item.attributes.link = match;
            return out.append(std::move(item));
        }
        // A bare word with a dot is a link only when it names a known domain;
        // "notes.txt" stays text.
        if (Cons::domainTLDCheck().match(match).hasMatch()) {
            ContentItem item = makeItem(match, attributes, ElementType::link);
            // Clears a link taken over from the operation's attributes, so a bare domain is typed
            // as a link but carries no target.
            item.attributes.link = QString();
            return out.append(std::move(item));
        }
        return out.append(makeItem(match, attributes, ElementType::text));
    }
    default:
        return out.append(makeItem(match, attributes, rule.type));
    }
}

// Items come out in text order: gap, match, gap. An empty gap still gives an empty text item, so a
// single tag rule that matches the whole of "#a" yields "", "#a" and "".
void splitInto(QList<ContentItem>& out, const QString& text, const QList<RuleBean>& rules, qsizetype from,
               const Attributes& attributes) {
    if (from >= rules.size()) return out.append(makeItem(text, attributes, ElementType::text));
    const RuleBean& rule = rules[from];
    qsizetype pos = 0;
    auto it = rule.regExp.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        splitInto(out, text.mid(pos, m.capturedStart() - pos), rules, from + 1, attributes);
        matchInto(out, m.captured(), rule, rules, from, attributes);
        pos = m.capturedEnd();
    }
    splitInto(out, text.mid(pos), rules, from + 1, attributes);
}

}  // namespace

namespace Utils {

qsizetype tagCutLength(const QString& match) {
    const qsizetype limit = kTagMaxLength + 1;  // "#" and 20 units
    if (match.size() <= limit) return match.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, match);
    finder.setPosition(limit);
    if (finder.isAtBoundary()) return limit;
    // A boundary at 1 would leave only "#". With "#", 19 letters and an emoji of two units,
    // position 21 falls inside the emoji and the cut moves back to 20.
    const qsizetype before = finder.toPreviousBoundary();
    if (before > 1) return before;
    // A single character longer than the limit: keep it whole.
    finder.setPosition(1);
    const qsizetype after = finder.toNextBoundary();
    return after > 0 ? after : limit;
}

QList<ContentItem> splitWithPatterns(const QString& text, const QList<RuleBean>& rules,
                                     const QVariantMap& attributes) {
    QList<ContentItem> items;
    // Every piece of the text has the operation's formatting: read it once.
    splitInto(items, text, rules, 0, Attributes::fromJson(attributes));
    return items;
}

std::optional<QList<ContentItem>> splitWithPatternsText(const QVariantList& delta, const QList<RuleBean>& rules,
                                                        QString* error) {
    QList<ContentItem> items;
    const QVariantMap textOnly{{QStringLiteral("type"), QStringLiteral("text")}};
    for (const QVariant& opValue : delta) {
        const QVariantMap op = opValue.toMap();
        const QVariant insert = op.value(QStringLiteral("insert"));
        // An embed becomes a quote item whichever key it holds; its map is kept as JSON text and
        // the operation's attributes are not read.
        if (insert.typeId() == QMetaType::QVariantMap) {
            ContentItem quote;
            quote.insert = LenientJson::encode(LenientJson::toJsonObject(insert.toMap()));
            quote.attributes = Attributes::ofType(ElementType::quote);
            items.append(quote);
        } else if (!insert.isValid() || insert.isNull() ||
                   (insert.typeId() == QMetaType::QString && insert.toString().isEmpty())) {
            ContentItem empty;
            empty.insert = QLatin1String("");
            items.append(empty);
        } else if (insert.typeId() == QMetaType::QString) {
            const QVariant attributes = op.value(QStringLiteral("attributes"));
            const QVariantMap attrs = attributes.typeId() == QMetaType::QVariantMap ? attributes.toMap() : textOnly;
            splitInto(items, insert.toString(), rules, 0, Attributes::fromJson(attrs));
        } else {
            if (error) *error = QStringLiteral("an operation's insert is neither text nor an embed");
            // Items gathered so far are dropped: one unusable insert, such as a number, fails the
            // whole Delta.
            return std::nullopt;
        }
    }
    return items;
}

QStringList getTagLists(const QVariantList& delta) {
    QStringList names;
    for (const QVariant& opValue : delta) {
        const QVariant insert = opValue.toMap().value(QStringLiteral("insert"));
        if (insert.typeId() != QMetaType::QString) continue;
        auto it = Cons::tagPattern().globalMatch(insert.toString());
        while (it.hasNext()) {
            const QString match = it.next().captured();
            // The name leaves out the "#". For an overlong match only the part before the cut
            // gives a name; the rest is not searched again.
            if (match.size() <= kTagMaxLength)
                names.append(match.mid(1).trimmed());
            else
                names.append(match.left(tagCutLength(match)).mid(1));
        }
    }
    return names;
}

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
        // The first quote of a note wins: a second embed with the same id is left out even if its
        // title differs.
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
