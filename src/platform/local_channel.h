#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;

// Helpers shared by the process-to-process channels of this program.
namespace LocalChannel {

// The address of a local channel that only the current user can reach: on
// Unix a socket inside the owner-only application folder (or, when that path
// is too long for a socket, in the temporary folder under the user's id);
// on Windows a pipe name carrying the user's name.
QString address(const QString& name);

// True when the other end of a connection runs as our own user.
bool peerIsOwner(QLocalSocket* socket);

// Reads newline-delimited messages from a socket; a message longer than
// maxBytes aborts the connection (logged).
void readLines(QLocalSocket* socket, int maxBytes, std::function<void(const QByteArray&)> onLine);

}  // namespace LocalChannel
