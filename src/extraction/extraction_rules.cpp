/*
 * Picks the link out of a pasted text and filters what an extraction brings back down to http and
 * https addresses. Both filters end in the same scheme and host test: safeContent reaches it
 * through isWebLink, which also accepts an address without a scheme, safeAttachment through the
 * stricter isWebAddress.
 */
#include "extraction/extraction_rules.h"

#include <QUrl>

namespace ExtractionRules {

const QList<RuleBean>& patternsVideo() {
    static const QList<RuleBean> rules{{Cons::urlPattern1(), ElementType::link}, {Cons::tagPattern(), ElementType::tag}};
    return rules;
}

namespace {
// Zero-length matches are skipped, so an empty one at the end cannot wipe out the link found
// before it.
QString lastMatch(const QRegularExpression& rule, const QString& text) {
    QString last;
    auto it = rule.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() > 0) last = m.captured();
    }
    return last;
}

bool isHttpScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}
}  // namespace

QString linkOf(const QString& text) {
    const QString first = lastMatch(Cons::urlPattern1(), text);
    return first.isEmpty() ? lastMatch(Cons::urlPattern2(), text) : first;
}

bool isWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && isHttpScheme(url);
}

bool isWebLink(const QString& link) {
    const QString text = link.trimmed();
    if (text.isEmpty()) return false;
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) return isHttpScheme(url);
    // No scheme: a host name and what follows it, as "www.example.com/a".
    return isWebAddress(QStringLiteral("https://") + text);
}

QList<ContentItem> safeContent(QList<ContentItem> content) {
    for (ContentItem& item : content) {
        Attributes& a = item.attributes;
        const bool linkItem = a.typeOr() == ElementType::link;
        // A link item without an address is a bare domain that the reader
        // opens by its words.
        const QString target = a.link.isEmpty() && linkItem ? item.insert : a.link;
        if (target.isEmpty() || isWebLink(target)) continue;
        a.link = QString();
        if (linkItem) a.type = ElementType::text;
    }
    return content;
}

Media safeAttachment(Media attachment, const QString& link) {
    attachment.url = isWebAddress(link) ? link.trimmed() : QString();
    attachment.locationPath = QString();
    attachment.locationThumbPath = QString();
    return attachment;
}

}  // namespace ExtractionRules
