#include "constants/cons.h"

namespace {

// The white space of the rules' \s: ASCII white space and the Unicode
// spaces, the full-width space U+3000 included. PCRE's own \s is ASCII
// only unless Unicode properties are switched on, and that would also make
// \w and \d match Chinese letters and digits.
const QString kSpace = QStringLiteral(
    "\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}");

// Rewrites \s and \S (outside and inside classes) to the space set above.
QString withUnicodeSpace(const QString& pattern) {
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            const QChar next = pattern[i + 1];
            if (next == QLatin1Char('s')) {
                out += inClass ? kSpace : QLatin1Char('[') + kSpace + QLatin1Char(']');
                ++i;
                continue;
            }
            if (next == QLatin1Char('S') && !inClass) {
                out += QStringLiteral("[^") + kSpace + QLatin1Char(']');
                ++i;
                continue;
            }
            out += c;
            out += next;
            ++i;
            continue;
        }
        if (c == QLatin1Char('[') && !inClass) inClass = true;
        else if (c == QLatin1Char(']') && inClass) inClass = false;
        out += c;
    }
    return out;
}

QRegularExpression build(const QString& source, QRegularExpression::PatternOptions options) {
    QRegularExpression re(withUnicodeSpace(source), options);
    re.optimize();
    return re;
}

constexpr auto kLinkOptions =
    QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption;

}  // namespace

QString Cons::tagSource() { return QStringLiteral("#\\S+"); }

QString Cons::urlPattern1Source() {
    return QStringLiteral(
        "((https?|ftp)://|www\\.)?([\\da-z.-]+)\\.([a-z]{2,6})(?:[/:?#][\\w\\-.~:/?#[\\]@!$&'()*+,;=%]*)?"
        "|(?<=\\s|^)([\\da-z.-]+)\\.([a-z]{2,6})(?:[/:?#][\\w\\-.~:/?#[\\]@!$&'()*+,;=%]*)?"
        "(?=\\s|$|[\\x{4e00}-\\x{9fff}]|[\\x{ff5e},;:!@#$%^&*()_+=<>?/])");
}

// The host part is written "[0-9a-zA-Z](?:[-.\w]*[0-9a-zA-Z])?", which
// matches the same texts as the nested "[0-9a-zA-Z]([-.\w]*[0-9a-zA-Z])*"
// it replaces; the nested form backtracks exponentially on a long address
// that fails the final look-ahead ("http://aaaa…!"), freezing the window.
QString Cons::urlPattern2Source() {
    return QStringLiteral(
        "((ht|f)tps?:\\/\\/)[0-9a-zA-Z](?:[-\\.\\w]*[0-9a-zA-Z])?(:(\\d)*)*(\\/?)"
        "([a-zA-Z0-9-\\.\\?,'\\/\\\\\\+&%\\$#_~=]*)?(?=\\s|[\\x{4e00}-\\x{9fff}]|$)");
}

QString Cons::domainTLDCheckSource() {
    return QStringLiteral(
        "\\b(?:com|org|net|info|biz|edu|gov|mil|name|pro|coop|aero|museum|int|jobs|travel|xxx|club|online|shop|"
        "site|store|cn|us|uk|de|fr|jp|ru|br|in|ca|au|nz|tel|mobi|app|io|tv|me|ly)\\b");
}

const QRegularExpression& Cons::tagPattern() {
    static const QRegularExpression re = build(tagSource(), QRegularExpression::NoPatternOption);
    return re;
}

const QRegularExpression& Cons::urlPattern1() {
    static const QRegularExpression re = build(urlPattern1Source(), kLinkOptions);
    return re;
}

const QRegularExpression& Cons::urlPattern2() {
    static const QRegularExpression re = build(urlPattern2Source(), kLinkOptions);
    return re;
}

const QRegularExpression& Cons::domainTLDCheck() {
    static const QRegularExpression re = build(domainTLDCheckSource(), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& Cons::linkPrefix() {
    static const QRegularExpression re(QStringLiteral("^(?:(https?|ftp)://|www\\.)"));
    return re;
}

const QList<RuleBean>& Cons::patterns() {
    static const QList<RuleBean> rules{
        {tagPattern(), ElementType::tag},
        {urlPattern1(), ElementType::link},
        {urlPattern2(), ElementType::link},
    };
    return rules;
}
