#include "utils/log_utils.h"

#include <QSet>
#include <cstdio>

Q_LOGGING_CATEGORY(lcApp, "parvok")

namespace {
QSet<QString>& secrets() {
    static QSet<QString> s;
    return s;
}
constexpr int kMinSecretLength = 4;

void handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
#ifdef QT_NO_DEBUG
    Q_UNUSED(type);
    Q_UNUSED(msg);
#else
    const char* level = "D";
    switch (type) {
    case QtInfoMsg: level = "I"; break;
    case QtWarningMsg: level = "W"; break;
    case QtCriticalMsg: level = "E"; break;
    case QtFatalMsg: level = "F"; break;
    default: break;
    }
    const QByteArray text = LogUtils::mask(msg).toLocal8Bit();
    std::fprintf(stderr, "[%s] %s\n", level, text.constData());
#endif
}
}  // namespace

void LogUtils::d(const QString& message) { qCDebug(lcApp).noquote() << mask(message); }
void LogUtils::i(const QString& message) { qCInfo(lcApp).noquote() << mask(message); }
void LogUtils::e(const QString& message) { qCCritical(lcApp).noquote() << mask(message); }

void LogUtils::registerSecret(const QString& value) {
    if (value.size() >= kMinSecretLength) secrets().insert(value);
}

void LogUtils::forgetSecret(const QString& value) { secrets().remove(value); }

QString LogUtils::mask(QString message) {
    for (const QString& s : secrets()) message.replace(s, QStringLiteral("***"));
    return message;
}

void LogUtils::installHandler() { qInstallMessageHandler(handler); }
