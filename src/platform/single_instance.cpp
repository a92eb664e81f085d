#include "platform/single_instance.h"

#include "platform/local_channel.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>


namespace {
// A connection that sends nothing is dropped after this long.
constexpr int kIdleConnectionMs = 5000;
// A second start that finds the lock taken retries this often while the
// first one is between taking the lock and listening.
constexpr int kConnectAttempts = 10;
constexpr int kConnectWaitMs = 200;
}  // namespace

WindowsSingleInstance::WindowsSingleInstance(QObject* parent) : QObject(parent) {}

WindowsSingleInstance::~WindowsSingleInstance() {
    if (m_server) m_server->close();
}

QString WindowsSingleInstance::serverName() { return LocalChannel::address(QString::fromLatin1(kPipeName)); }

std::optional<QStringList> WindowsSingleInstance::decodeMessage(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) return std::nullopt;
        out << v.toString();
    }
    return out;
}

WindowsSingleInstance::Result WindowsSingleInstance::ensureSingleInstance(
    const QStringList& arguments, std::function<void(const QStringList&)> callback) {
    const QString folder = AppPaths::appFolder();
    if (folder.isEmpty()) {
        LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: no application folder"));
        return Result::failed;
    }
    // The lock on the data folder decides first and atomically, whatever
    // becomes of the channel: two instances never share the database and
    // the store. QLockFile removes a lock whose process has died, so a crash
    // does not block the next start.
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/instance.lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: lock file unusable"));
            return Result::lockUnusable;
        }
        const QString name = serverName();
        if (name.isEmpty()) {
            LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: no private place for the channel"));
            return Result::unreachable;
        }
        return sendTo(name, arguments) ? Result::handedOver : Result::unreachable;
    }
    m_lock = std::move(lock);
    m_callback = std::move(callback);
    // Without a place only we can reach there is no channel: this instance
    // runs alone (it holds the lock) but a later start cannot hand over.
    const QString name = serverName();
    if (name.isEmpty()) {
        LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: no private place for the channel"));
        return Result::failed;
    }
    if (!listen(name)) {
        LogUtils::e(QStringLiteral("Pipe create failed"));
        return Result::failed;
    }
    return Result::first;
}

bool WindowsSingleInstance::listen(const QString& name) {
    // We hold the lock, so a socket file left there belongs to a dead instance.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    if (!m_server->listen(name)) {
        LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: ") + m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &WindowsSingleInstance::acceptConnections);
    return true;
}

void WindowsSingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!LocalChannel::peerIsOwner(socket)) {
            LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: connection of another user refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->read(kMaxMessageBytes + 1 - buffer->size()));
            if (buffer->size() > kMaxMessageBytes) {
                LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: message too long"));
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            socket->deleteLater();
            // Whatever arrived together with the hang-up.
            if (buffer->size() <= kMaxMessageBytes) buffer->append(socket->read(kMaxMessageBytes + 1 - buffer->size()));
            if (buffer->isEmpty() || buffer->size() > kMaxMessageBytes) return;
            const auto args = decodeMessage(*buffer);
            if (!args) {
                LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: unreadable message"));
                return;
            }
            // Whatever a second start sends, it only brings the window forward.
            Q_EMIT activationRequested();
            if (m_callback) m_callback(*args);
        });
        AppTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
    }
}

bool WindowsSingleInstance::sendTo(const QString& name, const QStringList& arguments) {
    const QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (message.size() > kMaxMessageBytes) {
        // Too long to hand over; the running window is still asked to come forward.
        return sendTo(name, {});
    }
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name, QIODevice::WriteOnly);
        if (!socket.waitForConnected(kConnectWaitMs)) {
            // The first instance may hold the lock but not listen yet.
            QThread::msleep(kConnectWaitMs);
            continue;
        }
        // The arguments go only to an instance of our own user.
        if (!LocalChannel::peerIsOwner(&socket)) {
            LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: the channel is held by another user; "
                                       "nothing handed over"));
            socket.abort();
            return false;
        }
        socket.write(message);
        const bool written = socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
        if (written) return true;
    }
    LogUtils::e(QStringLiteral("[MultiInstanceHandler]: ERROR: running instance did not answer"));
    return false;
}
