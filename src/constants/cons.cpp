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

QRegularExpression Cons::buildLinkRule(const QString& source) { return build(source, kLinkOptions); }

QString Cons::tagSource() { return QStringLiteral("#\\S+"); }

// The domain rule finds the same texts as the form it replaces,
//   "((https?|ftp)://|www\.)?([\da-z.-]+)\.([a-z]{2,6})(?:[/:?#]…)?"
//   "|(?<=\s|^)([\da-z.-]+)\.([a-z]{2,6})(?:[/:?#]…)?(?=…)",
// in linear time. The old form tried every position of a long run of host
// characters and read the rest of the run from each: 40,000 characters of
// "1.1.1…" took half a minute. A match now starts only where such a run starts,
// where the search resumes (\G), or at a scheme, whose host is a run of its
// own. Nothing is lost: a match inside a run without a scheme ("www." or
// none) implies one where the run starts or the search resumed, and that
// one is found first. The second branch is gone: whatever it matches, the
// first matches at the same place, and the first is tried first.
QString Cons::urlPattern1Source() {
    return QStringLiteral(
        "(?:(?<![\\da-z.-])|\\G|(?=(?:https?|ftp)://))"
        "((https?|ftp)://|www\\.)?([\\da-z.-]+)\\.([a-z]{2,6})(?:[/:?#][\\w\\-.~:/?#[\\]@!$&'()*+,;=%]*)?");
}

// The address rule finds the same texts as the nested form it replaces,
//   "((ht|f)tps?:\/\/)[0-9a-zA-Z]([-\.\w]*[0-9a-zA-Z])*(:(\d)*)*(\/?)([…]*)?(?=…)",
// in linear time; the nested form backtracks exponentially on a long
// address that fails the final look-ahead ("http://aaaa…!"), freezing the
// window. The host is "[0-9a-zA-Z](?:[-.\w0-9a-zA-Z]*[0-9a-zA-Z])?": under
// case-insensitive matching [a-z] also takes 'ſ' and the Kelvin sign, which
// \w does not, and the nested form lets them stand inside a host too.
// Host, port and path give nothing back on failure. What they could give
// back is path characters and ':'; neither passes the look-ahead, and the
// path runs over the former to the same end, so a shorter choice fails
// where the longest did.
QString Cons::urlPattern2Source() {
    return QStringLiteral(
        "((ht|f)tps?:\\/\\/)(?>[0-9a-zA-Z](?:[-\\.\\w0-9a-zA-Z]*[0-9a-zA-Z])?)(?>(:(\\d)*)*)(\\/?)"
        "([a-zA-Z0-9-\\.\\?,'\\/\\\\\\+&%\\$#_~=]*+)?(?=\\s|[\\x{4e00}-\\x{9fff}]|$)");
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
    static const QRegularExpression re = buildLinkRule(urlPattern1Source());
    return re;
}

const QRegularExpression& Cons::urlPattern2() {
    static const QRegularExpression re = buildLinkRule(urlPattern2Source());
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
