/*
 * Connects a main window with sub-windows that run as separate processes of the same program. The
 * main side listens on a local socket with a random name, starts each process with an id, and
 * passes the channel address and a secret in its environment; the sub-window connects and presents
 * id and secret as its first line. After that both sides exchange JSON objects, one per line:
 * calls go to the event bus, controls are emitted as a signal in the sub-window. Messages sent
 * before the greeting is through wait in a pending list. setSubWindowId belongs before initListen,
 * because the greeting carries the id.
 */
#include "platform/multi_window_manager.h"

#include "platform/local_channel.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <memory>

namespace {
// A connection that has not presented its id and secret by then is dropped.
constexpr int kHelloTimeoutMs = 5000;
// A sub-window asked to close that is still running by then is ended.
constexpr int kCloseGraceMs = 3000;

// Indexed by the numeric value of MultiWindowActionType, so the order has to match the enum. The
// names are also what toJson writes into messages.
const char* const kActionNames[] = {
    "none",
    "sendMainInputText",
    "sendSubWindowActivate",
    "sendPhotoViewImageData",
    "sendMiniInputTagListData",
    "sendMainPopulateActiveNoteList",
    "sendMiniInputPopulateActiveNoteListData",
    "sendMiniInputAppStorageData",
};

// Returns two characters per byte: 6 bytes give 12 characters for the channel name, 32 give 64 for
// a secret.
QString randomHex(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(data.toHex());
}

// The newline ends the message. Compact JSON has no raw line breaks, since those inside strings
// are escaped, so the reader can split on it.
QByteArray frame(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// Valid JSON that is not an object, such as an array, is rejected like broken text.
std::optional<QJsonObject> parseMessage(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::unique_ptr<MultiWindowManager>& instanceSlot() {
    static std::unique_ptr<MultiWindowManager> instance;
    return instance;
}
}  // namespace

QString multiWindowActionTypeName(MultiWindowActionType type) {
    // There is no range check: the value must be one that has an entry in the table.
    return QString::fromLatin1(kActionNames[int(type)]);
}

MultiWindowActionType getWindowActionTypeWithName(const QString& name) {
    for (int i = 0; i < int(std::size(kActionNames)); ++i)
        if (name == QLatin1String(kActionNames[i])) return MultiWindowActionType(i);
    // An unknown name is treated like "none", so the caller cannot tell the two apart.
    return MultiWindowActionType::none;
}

// The params lie flat beside "action" instead of under a key of their own, so "action" is a name
// they must not use.
QJsonObject MultiWindowActionParams::toJson() const {
    QJsonObject out{{QStringLiteral("action"), multiWindowActionTypeName(action)}};
    for (auto it = params.begin(); it != params.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

MultiWindowManager::MultiWindowManager() : m_program(QCoreApplication::applicationFilePath()) {}

// Built on first use. After resetInstance the next call makes a new manager, and references to the
// old one are invalid.
MultiWindowManager& MultiWindowManager::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new MultiWindowManager());
    return *slot;
}

void MultiWindowManager::resetInstance() { instanceSlot().reset(); }

void MultiWindowManager::setSubWindowId(int id) { m_ownId = id; }

QString MultiWindowManager::channelAddress() const { return m_server ? m_server->fullServerName() : QString(); }

void MultiWindowManager::initListen() {
    if (m_listening) return;
    // Set before the attempt, so a second call does nothing even when the channel could not be
    // opened.
    m_listening = true;
    if (isSubWindow())
        connectToMain();
    else
        listenAsMain();
}

// ---- main window ----

// A main window that crashed leaves its channel's socket file behind; one
// that nobody answers on any more is removed.
static void removeDeadChannels(const QString& folder) {
    // Qt lists Unix sockets under QDir::System; with QDir::Files alone they would not be found.
    const QStringList names = QDir(folder).entryList({QStringLiteral("parvok-windows-*")}, QDir::System | QDir::Files);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QLocalSocket probe;
        probe.connectToServer(path);
        // A live main window accepts within this time, and its channel is left alone. The probe is
        // dropped without a greeting.
        if (probe.waitForConnected(100)) {
            probe.abort();
            continue;
        }
        // A refused connection means that the socket file exists but nobody listens. Other errors,
        // a timeout among them, prove nothing, so the file stays.
        if (probe.error() == QLocalSocket::ConnectionRefusedError) QLocalServer::removeServer(path);
    }
}

void MultiWindowManager::listenAsMain() {
    const QString address = LocalChannel::address(QStringLiteral("parvok-windows-") + randomHex(6));
#ifdef Q_OS_UNIX
    // Only in our own folder: the temporary folder is shared with other users.
    if (QFileInfo(address).absolutePath() == AppPaths::appFolder()) removeDeadChannels(AppPaths::appFolder());
#endif
    // A leftover socket file at the same address would make listen fail.
    QLocalServer::removeServer(address);
    m_server = new QLocalServer(this);
    // Has to be set before listen, which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(address)) {
        LogUtils::e(QStringLiteral("sub-window channel unavailable: ") + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) acceptConnection(socket);
    });
    // Sub-windows belong to this window: they end with it.
    if (QCoreApplication::instance()) {
        // Walks over a copy of the ids and looks each one up again, because waitForFinished can
        // emit finished, and forget then removes the entry. A process gets up to one second to end
        // after terminate.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            for (const int id : subWindowIds()) {
                if (QProcess* process = m_windows.value(id).process) {
                    process->terminate();
                    process->waitForFinished(1000);
                }
            }
        });
    }
}

// A connection passes two checks: its peer must be the same user, and its first line must be a
// valid greeting. Until then its id is 0 and nothing it sends reaches receive.
void MultiWindowManager::acceptConnection(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!LocalChannel::peerIsOwner(socket)) {
        LogUtils::e(QStringLiteral("sub-window call refused: another user"));
        socket->abort();
        return;
    }
    // Shared by the three handlers below. 0 stands for a connection not yet greeted; a real id is
    // set once and tells which window later lines come from.
    auto windowId = std::make_shared<int>(0);
    LocalChannel::readLines(socket, kMaxMessageBytes, [this, socket, windowId](const QByteArray& line) {
        if (*windowId != 0) return receive(*windowId, line);
        const auto hello = parseMessage(line);
        if (!hello) {
            LogUtils::e(QStringLiteral("sub-window call refused: unreadable greeting"));
            socket->abort();
            return;
        }
        handleHello(socket, *hello);
        // A refused greeting has aborted the socket, so the id stays 0 and the disconnect handler
        // does not touch the entry of the window it claimed to be.
        if (socket->state() == QLocalSocket::ConnectedState) *windowId = socket->property("windowId").toInt();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, windowId] {
        // The entry outlives its connection: the process may still be running, and later messages
        // go to the pending list again.
        auto it = m_windows.find(*windowId);
        if (it != m_windows.end()) it->socket = nullptr;
    });
    AppTimer::singleShot(kHelloTimeoutMs, socket, [socket, windowId] {
        if (*windowId == 0) socket->abort();
    });
}

void MultiWindowManager::handleHello(QLocalSocket* socket, const QJsonObject& hello) {
    const QJsonValue idValue = hello.value(QStringLiteral("windowId"));
    // An id that is not a number becomes 0, which the test below refuses.
    const int id = idValue.isDouble() ? idValue.toInt(0) : 0;
    const QString secret = hello.value(QStringLiteral("secret")).toString();
    auto it = m_windows.find(id);
    // The window must be one that createWindow started and must have no connection yet, so a
    // second greeting for the same id is refused while the first connection lasts.
    const bool known = hello.value(QStringLiteral("type")).toString() == QLatin1String("hello") && id > 0 &&
                       it != m_windows.end() && !it->socket && !secret.isEmpty() && secret == it->secret;
    if (!known) {
        LogUtils::e(QStringLiteral("sub-window call refused: not a window of this process"));
        socket->abort();
        return;
    }
    socket->setProperty("windowId", id);
    it->socket = socket;
    // The list is emptied as it is taken, and its messages go out in the order they were sent,
    // before windowConnected lets others add more.
    const QList<QByteArray> pending = std::exchange(it->pending, {});
    for (const QByteArray& data : pending) socket->write(data);
    Q_EMIT windowConnected(id);
}

// Returns the id of the new window, or -1 when there is no channel or the process is already known
// to have failed. The id comes back before the window has connected; messages sent in between are
// queued.
int MultiWindowManager::createWindow(const QString& argumentsJson) {
    if (isSubWindow() || !m_server || !m_server->isListening()) {
        LogUtils::e(QStringLiteral("sub-window not started: no sub-window channel"));
        return -1;
    }
    const int id = m_nextId++;
    SubWindow window;
    window.secret = randomHex(32);
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Address and secret travel in the environment, not among the arguments, which other users can
    // often see in a process listing.
    env.insert(QString::fromLatin1(kChannelVariable), channelAddress());
    env.insert(QString::fromLatin1(kSecretVariable), window.secret);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(m_program);
    process->setArguments({QStringLiteral("multi_window"), QString::number(id), argumentsJson});
    connect(process, &QProcess::finished, this, [this, id] { forget(id); });
    // A process that cannot start emits no finished, so this case needs its own cleanup. After a
    // crash finished does follow, hence the test for this one error.
    connect(process, &QProcess::errorOccurred, this, [this, id](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) forget(id);
    });
    window.process = process;
    // Entered before start, because a failure can be reported from within it: forget then removes
    // the entry, and the line after start returns -1.
    m_windows.insert(id, window);
    process->start();
    return m_windows.contains(id) ? id : -1;
}

// Reached from finished or from a failed start; an id already removed is ignored, so windowClosed
// is emitted once per window.
void MultiWindowManager::forget(int windowId) {
    auto it = m_windows.find(windowId);
    if (it == m_windows.end()) return;
    if (it->socket) it->socket->abort();
    // Deleted later, not here, because this runs inside a signal of that same process.
    if (it->process) it->process->deleteLater();
    m_windows.erase(it);
    Q_EMIT windowClosed(windowId);
}

QList<int> MultiWindowManager::subWindowIds() const {
    QList<int> ids = m_windows.keys();
    // Sorted, so callers get the windows in the order they were created.
    std::sort(ids.begin(), ids.end());
    return ids;
}

qint64 MultiWindowManager::processId(int windowId) const {
    const QProcess* process = m_windows.value(windowId).process;
    // An unknown id yields an empty entry, and so 0, as does a process that is not running.
    return process ? process->processId() : 0;
}

// Asks first and forces later: the sub-window gets the control message and has kCloseGraceMs to
// leave before it is killed. The entry stays until the process ends and forget runs.
void MultiWindowManager::close(int windowId) {
    sendControl(windowId, QStringLiteral("close"));
    if (QProcess* process = m_windows.value(windowId).process) {
        // The process is the timer's context object, since the lambda uses its raw pointer.
        AppTimer::singleShot(kCloseGraceMs, process, [process] {
            if (process->state() != QProcess::NotRunning) process->kill();
        });
    }
}

void MultiWindowManager::setFrame(int windowId, const QRect& frame) {
    sendControl(windowId, QStringLiteral("setFrame"),
                {{QStringLiteral("x"), frame.x()},
                 {QStringLiteral("y"), frame.y()},
                 {QStringLiteral("width"), frame.width()},
                 {QStringLiteral("height"), frame.height()}});
}

void MultiWindowManager::center(int windowId) { sendControl(windowId, QStringLiteral("center")); }

void MultiWindowManager::setTitle(int windowId, const QString& title) {
    sendControl(windowId, QStringLiteral("setTitle"), {{QStringLiteral("title"), title}});
}

void MultiWindowManager::show(int windowId) { sendControl(windowId, QStringLiteral("show")); }

void MultiWindowManager::sendControl(int windowId, const QString& command, const QJsonObject& arguments) {
    // Controls go from the main window to a sub-window; in a sub-window these methods do nothing.
    if (isSubWindow()) return;
    sendTo(windowId, {{QStringLiteral("type"), QStringLiteral("control")},
                      {QStringLiteral("command"), command},
                      {QStringLiteral("arguments"), arguments}});
}

// ---- both sides ----

bool MultiWindowManager::invokeMethod(int windowId, const QString& method, const QJsonValue& arguments) {
    // A sub-window can address the main window alone, as 0; the main window needs an id it knows.
    // True means that the message was written or queued, not that it has arrived.
    if (isSubWindow() ? windowId != 0 : !m_windows.contains(windowId)) return false;
    sendTo(windowId, {{QStringLiteral("type"), QStringLiteral("call")},
                      {QStringLiteral("method"), method},
                      {QStringLiteral("arguments"), arguments}});
    return true;
}

void MultiWindowManager::sendTo(int windowId, const QJsonObject& message) {
    const QByteArray data = frame(message);
    // Messages are held back until the greeting is written, because the main side takes the first
    // line of a connection as the greeting.
    if (isSubWindow()) {
        if (m_mainReady && m_mainSocket)
            m_mainSocket->write(data);
        else
            m_mainPending << data;
        return;
    }
    auto it = m_windows.find(windowId);
    // A window that has ended meanwhile gets nothing, and the message is dropped.
    if (it == m_windows.end()) return;
    if (it->socket)
        it->socket->write(data);
    else
        it->pending << data;
}

void MultiWindowManager::sendWindowWithParams(const MultiWindowActionParams& params) {
    if (!isHasWindowWithType()) return;
    // The arguments are sent as JSON text inside the JSON message, so the receiver has to parse
    // them once more. toJson writes the action and its params; the method and window type are not
    // part of it.
    const QString text = QString::fromUtf8(QJsonDocument(params.toJson()).toJson(QJsonDocument::Compact));
    invokeMethod(kMiniInputWindowId, QStringLiteral("onSend"), text);
}

void MultiWindowManager::sendMiniInputWindowData(MultiWindowActionType action, const QJsonObject& params) {
    sendWindowWithParams({MultiWindowMethodType::onSend, WindowType::miniInput, action, params});
}

void MultiWindowManager::receive(int fromWindowId, const QByteArray& line) {
    const auto message = parseMessage(line);
    // An unreadable line costs that one message; the connection stays open.
    if (!message) {
        LogUtils::e(QStringLiteral("sub-window message unreadable, dropped"));
        return;
    }
    handleMessage(fromWindowId, *message);
}

// A call is accepted on both sides and published on the event bus with its sender's id. A control
// counts only in a sub-window and from id 0, so a sub-window cannot steer the main window. Other
// types are ignored.
void MultiWindowManager::handleMessage(int fromWindowId, const QJsonObject& message) {
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("call")) {
        const QString method = message.value(QStringLiteral("method")).toString();
        if (method.isEmpty()) return;
        const QVariantMap call{{QStringLiteral("method"), method},
                               {QStringLiteral("arguments"), message.value(QStringLiteral("arguments")).toVariant()}};
        eventBus().emit(QStringLiteral("multiWindowManager"),
                        QVariantMap{{QStringLiteral("call"), call}, {QStringLiteral("fromWindowId"), fromWindowId}});
    } else if (type == QLatin1String("control") && isSubWindow() && fromWindowId == 0) {
        Q_EMIT controlReceived(message.value(QStringLiteral("command")).toString(),
                               message.value(QStringLiteral("arguments")).toObject());
    }
}

// ---- sub-window ----

void MultiWindowManager::connectToMain() {
    const QString address = qEnvironmentVariable(kChannelVariable);
    const QString secret = qEnvironmentVariable(kSecretVariable);
    // Nothing this window starts inherits the secret.
    qunsetenv(kChannelVariable);
    qunsetenv(kSecretVariable);
    if (address.isEmpty() || secret.isEmpty()) {
        LogUtils::e(QStringLiteral("sub-window without a main window: calls stay local"));
        return;
    }
    m_mainSocket = new QLocalSocket(this);
    // The greeting goes out first, then m_mainReady opens the direct path in sendTo, then the
    // waiting messages follow in their order.
    connect(m_mainSocket, &QLocalSocket::connected, this, [this, secret] {
        m_mainSocket->write(frame({{QStringLiteral("type"), QStringLiteral("hello")},
                                   {QStringLiteral("windowId"), m_ownId},
                                   {QStringLiteral("secret"), secret}}));
        m_mainReady = true;
        for (const QByteArray& data : std::exchange(m_mainPending, {})) m_mainSocket->write(data);
    });
    connect(m_mainSocket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        LogUtils::e(QStringLiteral("sub-window channel: ") + m_mainSocket->errorString());
    });
    // After a disconnect sendTo queues again instead of writing to a closed socket.
    connect(m_mainSocket, &QLocalSocket::disconnected, this, [this] { m_mainReady = false; });
    LocalChannel::readLines(m_mainSocket, kMaxMessageBytes, [this](const QByteArray& line) {
        receive(0, line);
    });
    // Comes last, because a local connection can be made at once and the handlers above must
    // already be in place.
    m_mainSocket->connectToServer(address);
}
