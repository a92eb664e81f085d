#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

// The one log of the application. Messages go through Qt's message
// categories; any text registered as a secret (a token, an SMS code, a key)
// is masked before it is written, so a careless caller cannot leak it.
class LogUtils {
public:
    static void d(const QString& message);
    static void i(const QString& message);
    static void e(const QString& message);

    // Registers a value that must never appear in the log. Short values are
    // ignored: masking every "1" would garble the log without protecting anything.
    static void registerSecret(const QString& value);
    static void forgetSecret(const QString& value);
    // Replaces every registered secret, the longest first, so that a secret
    // that contains another is masked whole.
    static QString mask(QString message);

    // The one way a request or reply body reaches the log. The values of
    // secret fields (isSecretKey) are masked wherever they sit: in JSON at
    // any depth, in JSON text held by a JSON string, in text that only looks
    // like JSON (a cut or broken body) and in key=value pairs. Registered
    // secrets are masked next, and only then is the text cut to maxChars, so
    // a cut never leaves part of a secret. A body too large to look through
    // is logged by its size alone.
    static constexpr int kBodyLogChars = 2000;
    static constexpr qsizetype kBodyScanBytes = 1024 * 1024;
    static QString maskBody(const QByteArray& body, int maxChars = kBodyLogChars);
    // Whether a field of that name holds a secret: "token", "sms_code",
    // "policy", "signature", "OSSAccessKeyId" and the object store's
    // credential fields, in any case, with or without '_' and '-'.
    static bool isSecretKey(const QString& key);

    // Installs the process-wide message handler: debug builds write every
    // message to stderr; optimised builds write only the critical and fatal
    // messages of Qt and the libraries, never this log's own.
    static void installHandler();
    // The stderr line of a message of that category, or none.
    static std::optional<QByteArray> consoleLine(QtMsgType type, const char* category, const QString& message,
                                                 bool debugBuild);
};
