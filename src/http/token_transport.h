#pragma once

#include <QString>
#include <QUrl>

// Where the sign-in token may travel: over https or wss to any host, and
// over plain http or ws only to this machine (the development server).
// Anything else would hand the token to whoever watches the network.
namespace TokenTransport {
bool allows(const QUrl& url);
bool isLoopbackHost(const QString& host);
// The log line of a refusal, naming the scheme and host only.
QString refusal(const QString& what, const QUrl& url);
}  // namespace TokenTransport
