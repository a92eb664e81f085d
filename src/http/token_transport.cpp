/*
 * Decides by scheme and host whether a URL may carry the token; allows turns to isLoopbackHost for
 * the plain schemes, and refusal words the log line.
 */
#include "http/token_transport.h"

#include <QHostAddress>

namespace TokenTransport {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool allows(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) return isLoopbackHost(url.host());
    return false;
}

QString refusal(const QString& what, const QUrl& url) {
    return QStringLiteral("%1 refused: the sign-in token goes only over https/wss or to a loopback host, not to %2://%3")
        .arg(what, url.scheme(), url.host());
}

}  // namespace TokenTransport
