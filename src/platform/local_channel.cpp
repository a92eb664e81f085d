/*
 * Picks an address for a local socket, tells whether the other end runs as our own user, and
 * splits incoming bytes into lines. On Unix address() prefers the application folder and turns to
 * a runtime folder only when the path is too long; the chosen folder must pass
 * privateFolderProblem(), which gathers the facts and leaves the verdict to folderProblem(). In
 * the same way peerIsOwner() reads the two user ids and leaves the decision to isOwnerPeer().
 */
#include "platform/local_channel.h"

#include "utils/app_paths.h"
#include "utils/log_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace LocalChannel {

namespace {
// Twelve hex digits (48 bits) keep the name short, and the same folder text gives the same name in
// each process, so they meet at one address.
QString folderHash(const QString& folder) {
    return QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}

#ifdef Q_OS_UNIX
// sockaddr_un holds 108 bytes on Linux, 104 on the BSDs.
constexpr int kMaxSocketPath = 100;

// Counts encoded bytes, not characters, since an accented letter may take two. A path of 99 bytes
// fits and one of 100 does not, which leaves room for the terminating zero.
bool fitsSocketPath(const QString& path) { return path.toLocal8Bit().size() < kMaxSocketPath; }

// The user's own folder for run-time files: the session's runtime folder,
// else one of ours in the temporary folder. Either is checked before use, so
// a folder someone else made in its place is refused, never used.
QString userRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return QDir::cleanPath(runtime);
    // The user id keeps users of a shared temporary folder apart: user 1000 gets parvok-1000.
    const QString own = QDir::tempPath() + QStringLiteral("/parvok-") + QString::number(getuid());
    // Made owner-only in one step; an existing one is judged by the check.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) return QString();
    return own;
}

// The folder after the check, or empty (logged) when it is refused.
QString checkedFolder(const QString& folder) {
    const QString problem = privateFolderProblem(folder);
    if (problem.isEmpty()) return folder;
    LogUtils::e(QStringLiteral("local channel refused: ") + folder + QStringLiteral(": ") + problem);
    return QString();
}
#endif
}  // namespace

QString address(const QString& name) {
    const QString folder = AppPaths::appFolder();
#ifdef Q_OS_UNIX
    if (folder.isEmpty()) return QString();
    if (fitsSocketPath(folder + QLatin1Char('/') + name)) {
        // A refused application folder ends the search here. Only a path that is too long leads on
        // to the runtime folder.
        if (checkedFolder(folder).isEmpty()) return QString();
        return folder + QLatin1Char('/') + name;
    }
    const QString runtime = userRuntimeFolder();
    // One socket per data folder, as in the application folder.
    const QString path = runtime + QLatin1Char('/') + name + QLatin1Char('-') + folderHash(folder);
    // An empty runtime would make the path start at the file system's root, so it is ruled out
    // before the path is used.
    if (runtime.isEmpty() || !fitsSocketPath(path)) {
        LogUtils::e(QStringLiteral("local channel refused: no private folder with a short enough path"));
        return QString();
    }
    if (checkedFolder(runtime).isEmpty()) return QString();
    return path;
#else
    return name + QLatin1Char('-') + qEnvironmentVariable("USERNAME") + QLatin1Char('-') + folderHash(folder);
#endif
}

QString folderProblem(const FolderFacts& facts, quint64 ourUid) {
    // The order picks the most telling reason: a missing folder has only default facts, and a link
    // would otherwise be reported as merely not a folder.
    if (!facts.exists) return QStringLiteral("missing");
    if (facts.isSymlink) return QStringLiteral("a link, not a folder");
    if (!facts.isDirectory) return QStringLiteral("not a folder");
    if (facts.ownerUid != ourUid)
        return QStringLiteral("owned by user %1, not by us (%2)").arg(facts.ownerUid).arg(ourUid);
    // Any right for group or others refuses the folder: 0750 & 0077 leaves 0050, reported as mode
    // 0750, while 0700 passes.
    if ((facts.mode & 0077) != 0)
        return QStringLiteral("open to others (mode %1)").arg(facts.mode & 07777, 4, 8, QLatin1Char('0'));
    if ((facts.mode & 0700) != 0700)
        return QStringLiteral("not usable by its owner (mode %1)").arg(facts.mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

QString privateFolderProblem(const QString& path) {
#ifdef Q_OS_UNIX
    FolderFacts facts;
    struct stat st {};
    // lstat describes a link itself, where stat would describe its target. Any failure, not just
    // an absent folder, leaves exists false and reads as "missing".
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        facts.exists = true;
        facts.isSymlink = S_ISLNK(st.st_mode);
        facts.isDirectory = S_ISDIR(st.st_mode);
        facts.ownerUid = st.st_uid;
        facts.mode = quint32(st.st_mode & 07777);
    }
    return folderProblem(facts, getuid());
#else
    Q_UNUSED(path);
    return QString();
#endif
}

bool canCheckPeer() {
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

std::optional<quint64> currentUserId() {
#ifdef Q_OS_UNIX
    return quint64(getuid());
#else
    return std::nullopt;
#endif
}

std::optional<quint64> peerUserId(QLocalSocket* socket) {
    if (!socket || socket->socketDescriptor() == -1) return std::nullopt;
    const int fd = int(socket->socketDescriptor());
#if defined(Q_OS_LINUX)
    ucred cred{};
    socklen_t len = sizeof(cred);
    // A shorter answer could leave uid at its initial zero, which is root's id, so the length must
    // match too.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return std::nullopt;
    return quint64(cred.uid);
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(fd, &uid, &gid) != 0) return std::nullopt;
    return quint64(uid);
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}

bool isOwnerPeer(std::optional<quint64> peerUid, std::optional<quint64> ourUid) {
    // Both ids must be known. Comparing the optionals directly would count two unknown users as
    // equal.
    return peerUid && ourUid && *peerUid == *ourUid;
}

bool peerIsOwner(QLocalSocket* socket) {
    // Windows: the pipe is made with access for the current user only
    // (QLocalServer::UserAccessOption) and its name carries the user.
    if (!canCheckPeer()) return true;
    return isOwnerPeer(peerUserId(socket), currentUserId());
}

void readLines(QLocalSocket* socket, int maxBytes, std::function<void(const QByteArray&)> onLine) {
    // Shared with the handler, so an unfinished line survives from one readyRead to the next:
    // "ab\ncd" delivers "ab" and keeps "cd".
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, maxBytes, onLine] {
        buffer->append(socket->readAll());
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            if (!line.isEmpty()) onLine(line);
            // The callback may have closed the connection, and the remaining lines are then not
            // delivered. It must not delete the socket directly, because the state is read here.
            if (socket->state() != QLocalSocket::ConnectedState) return;
        }
        // Complete lines are gone by now, so this measures the unfinished rest, which would
        // otherwise grow for as long as no newline came.
        if (buffer->size() > maxBytes) {
            LogUtils::e(QStringLiteral("local channel: message too long, connection dropped"));
            buffer->clear();
            socket->abort();
        }
    });
}

}  // namespace LocalChannel
