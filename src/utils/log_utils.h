#pragma once

#include <QLoggingCategory>
#include <QString>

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
    static QString mask(QString message);

    // Installs the process-wide message handler: debug builds write to stderr,
    // release builds write nothing.
    static void installHandler();
};
