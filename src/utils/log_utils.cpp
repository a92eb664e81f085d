#include "utils/log_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <optional>

Q_LOGGING_CATEGORY(lcApp, "parvok")

namespace {
const QString kMasked = QStringLiteral("***");
constexpr int kMinSecretLength = 4;

// Registered secrets, longest first. The message handler may be called on a
// thread of Qt's network stack, hence the lock.
struct Secrets {
    QMutex lock;
    QStringList values;
};
Secrets& secrets() {
    static Secrets s;
    return s;
}

// Field names as compared: lower case, without '_' and '-'.
QString normalisedKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c != u'_' && c != u'-') out += c.toLower();
    }
    return out;
}

// The sign-in (token, code), the upload form (policy, signature, key id)
// and the object store's short-lived credentials, in their normalised form.
const QStringList& secretKeyNames() {
    static const QStringList names{QStringLiteral("token"),          QStringLiteral("authtoken"),
                                   QStringLiteral("smscode"),        QStringLiteral("policy"),
                                   QStringLiteral("signature"),      QStringLiteral("ossaccesskeyid"),
                                   QStringLiteral("accesskey"),      QStringLiteral("accesskeyid"),
                                   QStringLiteral("accesskeysecret"), QStringLiteral("accesssecret"),
                                   QStringLiteral("securitytoken"),  QStringLiteral("ststoken"),
                                   QStringLiteral("signkey")};
    return names;
}

// Any of the names, with an optional '_' or '-' between two letters (the
// expressions that use it ignore case).
QString secretKeyPattern() {
    QStringList alternatives;
    for (const QString& name : secretKeyNames()) {
        QStringList letters;
        for (QChar c : name) letters << QRegularExpression::escape(QString(c));
        alternatives << letters.join(QStringLiteral("[_-]?"));
    }
    return QStringLiteral("(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')');
}

QJsonValue maskValue(const QJsonValue& value);

QJsonObject maskObject(QJsonObject object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue v = it.value();
        if (!LogUtils::isSecretKey(it.key())) {
            *it = maskValue(v);
        } else if (!v.isNull()) {
            *it = kMasked;
        }
    }
    return object;
}

QJsonArray maskArray(QJsonArray array) {
    for (auto it = array.begin(); it != array.end(); ++it) *it = maskValue(*it);
    return array;
}

// The text masked, when it is a JSON object or list.
std::optional<QByteArray> maskedJson(const QByteArray& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) return std::nullopt;
    if (doc.isObject()) return QJsonDocument(maskObject(doc.object())).toJson(QJsonDocument::Compact);
    if (doc.isArray()) return QJsonDocument(maskArray(doc.array())).toJson(QJsonDocument::Compact);
    return std::nullopt;
}

QJsonValue maskValue(const QJsonValue& value) {
    if (value.isObject()) return maskObject(value.toObject());
    if (value.isArray()) return maskArray(value.toArray());
    if (!value.isString()) return value;
    // A text that itself holds JSON (a record sent as text) is masked inside.
    const QString text = value.toString();
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('['))) return value;
    const std::optional<QByteArray> inner = maskedJson(text.toUtf8());
    return inner ? QJsonValue(QString::fromUtf8(*inner)) : value;
}

// The closing quote of a string value that starts at `from` and whose quotes
// carry `escapes` backslashes (0 in plain JSON, 1 in JSON held by a string,
// 3 one level deeper...), or -1. Each level doubles the backslashes and adds
// one, so a quote closes the value when the run of backslashes before it has
// that length modulo twice the length plus two.
qsizetype closingQuote(const QString& text, qsizetype from, qsizetype escapes) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] != u'"') continue;
        qsizetype run = 0;
        for (qsizetype j = i - 1; j >= from && text[j] == u'\\'; --j) ++run;
        if (run % (2 * escapes + 2) == escapes) return i;
    }
    return -1;
}

// "key": value pairs in text that did not parse (a cut body, JSON text in a
// broken string), at any level of escaping.
QString maskQuotedFields(QString text) {
    static const QRegularExpression field(
        QStringLiteral("(\\\\*)\"") + secretKeyPattern() + QStringLiteral("\\1\"\\s*:\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString valueEnd = QStringLiteral(",}] \t\r\n\\\"");
    qsizetype from = 0;
    for (QRegularExpressionMatch m = field.match(text); m.hasMatch(); m = field.match(text, from)) {
        const QString openQuote = m.captured(1) + QLatin1Char('"');
        qsizetype start = m.capturedEnd();
        qsizetype end = start;
        if (QStringView(text).mid(start).startsWith(openQuote)) {
            start += openQuote.size();
            const qsizetype close = closingQuote(text, start, openQuote.size() - 1);
            end = close < 0 ? text.size() : close - (openQuote.size() - 1);
        } else {
            while (end < text.size() && !valueEnd.contains(text[end])) ++end;
            // A null holds nothing to hide.
            if (QStringView(text).mid(start, end - start) == u"null") {
                from = end;
                continue;
            }
        }
        text.replace(start, end - start, kMasked);
        from = start + kMasked.size();
    }
    return text;
}

// key=value pairs: form bodies and links held in a body.
QString maskPairs(QString text) {
    static const QRegularExpression pair(
        QStringLiteral("(^|[?&;\\s])(") + secretKeyPattern() + QStringLiteral(")=[^&\\s\"'\\\\,;]*"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(pair, QStringLiteral("\\1\\2=***"));
}

#ifdef QT_NO_DEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    const std::optional<QByteArray> line = LogUtils::consoleLine(type, context.category, msg, kDebugBuild);
    if (line) std::fprintf(stderr, "%s\n", line->constData());
}
}  // namespace

void LogUtils::d(const QString& message) { qCDebug(lcApp).noquote() << mask(message); }
void LogUtils::i(const QString& message) { qCInfo(lcApp).noquote() << mask(message); }
void LogUtils::e(const QString& message) { qCCritical(lcApp).noquote() << mask(message); }

void LogUtils::registerSecret(const QString& value) {
    if (value.size() < kMinSecretLength) return;
    Secrets& s = secrets();
    QMutexLocker lock(&s.lock);
    if (s.values.contains(value)) return;
    qsizetype at = 0;
    while (at < s.values.size() && s.values[at].size() >= value.size()) ++at;
    s.values.insert(at, value);
}

void LogUtils::forgetSecret(const QString& value) {
    Secrets& s = secrets();
    QMutexLocker lock(&s.lock);
    s.values.removeAll(value);
}

QString LogUtils::mask(QString message) {
    Secrets& s = secrets();
    QMutexLocker lock(&s.lock);
    for (const QString& secret : std::as_const(s.values)) message.replace(secret, kMasked);
    return message;
}

bool LogUtils::isSecretKey(const QString& key) { return secretKeyNames().contains(normalisedKey(key)); }

QString LogUtils::maskBody(const QByteArray& body, int maxChars) {
    if (body.size() > kBodyScanBytes) return QStringLiteral("(%1 bytes, not shown)").arg(body.size());
    const std::optional<QByteArray> json = maskedJson(body);
    QString text = mask(maskPairs(maskQuotedFields(QString::fromUtf8(json ? *json : body))));
    if (maxChars >= 0 && text.size() > maxChars) text = text.left(maxChars) + QStringLiteral("…");
    return text;
}

std::optional<QByteArray> LogUtils::consoleLine(QtMsgType type, const char* category, const QString& message,
                                               bool debugBuild) {
    const bool ownLog = category && qstrcmp(category, lcApp().categoryName()) == 0;
    // The application's own log speaks in debug builds only; what Qt or a
    // library reports as critical or fatal (a display that cannot be opened,
    // an abort) is the one word an optimised build leaves, so it always shows.
    if (!debugBuild && (ownLog || (type != QtCriticalMsg && type != QtFatalMsg))) return std::nullopt;
    const char* level = "D";
    switch (type) {
    case QtInfoMsg: level = "I"; break;
    case QtWarningMsg: level = "W"; break;
    case QtCriticalMsg: level = "E"; break;
    case QtFatalMsg: level = "F"; break;
    default: break;
    }
    return QByteArray("[") + level + "] " + mask(message).toLocal8Bit();
}

void LogUtils::installHandler() { qInstallMessageHandler(handler); }
