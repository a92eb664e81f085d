#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalSocket;

// Helpers shared by the process-to-process channels of this program.
namespace LocalChannel {

// The address of a local channel that only the current user can reach, or
// an empty text when there is no such place (logged). On Unix a socket in a
// folder that only its owner can enter: the application folder, or, when
// that path is too long for a socket, the user's runtime folder
// ($XDG_RUNTIME_DIR, else <temp>/parvok-<uid>, made owner-only). The folder
// is checked before every use and a refused one is never swapped for a
// shared place. On Windows a pipe name carrying the user's name; the pipe
// itself is created for the current user only.
QString address(const QString& name);

// What decides whether a folder may hold a private channel.
struct FolderFacts {
    bool exists = false;
    bool isDirectory = false;
    bool isSymlink = false;
    quint64 ownerUid = 0;
    quint32 mode = 0;  // the permission bits, as in 0700
};
// Why a folder with these facts may not hold a channel of the user `ourUid`;
// empty when it may: a real folder (not a link) owned by that user, which
// its owner can use and nobody else can enter or list.
QString folderProblem(const FolderFacts& facts, quint64 ourUid);
// The same for a folder on disk (its link itself, not what it points to).
// Where the platform has no such owner and modes (Windows) it is empty.
QString privateFolderProblem(const QString& path);

// Whether this platform can tell which user is at the other end of a local
// socket (Linux: SO_PEERCRED; other Unix systems: getpeereid).
bool canCheckPeer();
std::optional<quint64> currentUserId();
// The user at the other end of a connected socket: for a client, the user
// the listener ran as when it started listening; for an accepted
// connection, the user the client ran as when it connected. Nothing when it
// cannot be read.
std::optional<quint64> peerUserId(QLocalSocket* socket);
// The decision: the peer is known and is the same user as we are.
bool isOwnerPeer(std::optional<quint64> peerUid, std::optional<quint64> ourUid);
// True when the other end runs as our own user. Where the platform cannot
// tell (canCheckPeer() is false), the channel's user-only access stands in
// and this is true.
bool peerIsOwner(QLocalSocket* socket);

// Reads newline-delimited messages from a socket; a message longer than
// maxBytes aborts the connection (logged).
void readLines(QLocalSocket* socket, int maxBytes, std::function<void(const QByteArray&)> onLine);

}  // namespace LocalChannel
