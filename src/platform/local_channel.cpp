#include "platform/local_channel.h"

#include "config/app_paths.h"
#include "utils/log_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace LocalChannel {

namespace {
QString folderHash(const QString& folder) {
    return QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}
// sockaddr_un holds 108 bytes on Linux, 104 on the BSDs.
constexpr int kMaxSocketPath = 100;
}  // namespace

QString address(const QString& name) {
    const QString folder = AppPaths::appFolder();
#ifdef Q_OS_UNIX
    const QString inFolder = folder + QLatin1Char('/') + name;
    if (!folder.isEmpty() && inFolder.toLocal8Bit().size() < kMaxSocketPath) return inFolder;
    return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(getuid()) +
           QLatin1Char('-') + folderHash(folder);
#else
    return name + QLatin1Char('-') + qEnvironmentVariable("USERNAME") + QLatin1Char('-') + folderHash(folder);
#endif
}

bool peerIsOwner(QLocalSocket* socket) {
#if defined(Q_OS_LINUX)
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

void readLines(QLocalSocket* socket, int maxBytes, std::function<void(const QByteArray&)> onLine) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, maxBytes, onLine] {
        buffer->append(socket->readAll());
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            if (!line.isEmpty()) onLine(line);
            if (socket->state() != QLocalSocket::ConnectedState) return;
        }
        if (buffer->size() > maxBytes) {
            LogUtils::e(QStringLiteral("local channel: message too long, connection dropped"));
            buffer->clear();
            socket->abort();
        }
    });
}

}  // namespace LocalChannel
