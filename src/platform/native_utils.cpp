/*
 * Answers native questions by method name: a call looks first in a process-wide table of
 * replacement handlers, then among the built-in ones, and an unknown name or a thrown
 * std::exception becomes a log line and a null QVariant. The built-in answers can also be called
 * directly, without that conversion of errors.
 */
#include "platform/native_utils.h"

#include "utils/log_utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkInterface>
#include <QScreen>
#include <QUrl>
#include <exception>
#include <stdexcept>

namespace {
// A function-local static is built on first use, so setHandler also works during another file's
// static initialisation.
QHash<QString, NativeUtils::Handler>& overrides() {
    static QHash<QString, NativeUtils::Handler> map;
    return map;
}

NativeUtils::Handler builtIn(const QString& method) {
    if (method == QLatin1String("getScreenSize")) return [](const QVariant&) { return QVariant(NativeUtils::screenSize()); };
    if (method == QLatin1String("getMacAddress")) return [](const QVariant&) { return QVariant(NativeUtils::macAddress()); };
    if (method == QLatin1String("readFileFromClipboard"))
        return [](const QVariant&) { return NativeUtils::filesFromClipboard(); };
    return {};
}
}  // namespace

QVariant NativeUtils::sendNativeData(const QString& method, const QVariant& argument) {
    // value() returns a copy, so a handler may replace or remove its own entry while it runs; an
    // absent name gives an empty function, which the next test catches.
    Handler handler = overrides().value(method);
    if (!handler) handler = builtIn(method);
    if (!handler) {
        LogUtils::e(QStringLiteral("%1: no method %2").arg(QLatin1String(kChannel), method));
        return {};
    }
    try {
        return handler(argument);
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("%1: %2 failed: %3").arg(QLatin1String(kChannel), method, QString::fromUtf8(ex.what())));
        return {};
    }
}

void NativeUtils::setHandler(const QString& method, Handler handler) {
    if (handler)
        overrides().insert(method, std::move(handler));
    else
        overrides().remove(method);
}

QVariantMap NativeUtils::screenSize() {
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    // sendNativeData turns this into a null QVariant, while a direct caller has to catch it.
    if (!screen) throw std::runtime_error("no screen");
    // QScreen sizes are device-independent: 3840x2160 pixels at a scale of 2 give 1920 and 1080.
    return {{QStringLiteral("width"), double(screen->size().width())},
            {QStringLiteral("height"), double(screen->size().height())}};
}

QString NativeUtils::macAddress() {
    // The first running, non-loopback interface with a hardware address.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp)) continue;
        const QString address = nic.hardwareAddress();
        if (!address.isEmpty() && address != QLatin1String("00:00:00:00:00:00")) return address;
    }
    return {};
}

QVariant NativeUtils::filesFromClipboard() {
    if (!qGuiApp) return {};
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls()) return {};
    // Web links are skipped: a copied /tmp/a.txt beside a web link gives a list with only
    // /tmp/a.txt.
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return {};
    return paths;
}
