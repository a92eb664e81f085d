#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QProcess;

enum class MultiWindowMethodType { onSend };
// The one addressed window kind: the mini input window, id 2.
enum class WindowType { miniInput };

enum class MultiWindowActionType {
    none,
    sendMainInputText,
    sendSubWindowActivate,
    sendPhotoViewImageData,
    sendMiniInputTagListData,
    sendMainPopulateActiveNoteList,
    sendMiniInputPopulateActiveNoteListData,
    sendMiniInputAppStorageData,
};

QString multiWindowActionTypeName(MultiWindowActionType type);
// The value of that name; `none` when no value has it.
MultiWindowActionType getWindowActionTypeWithName(const QString& name);

// One message from the main window to a sub-window.
struct MultiWindowActionParams {
    MultiWindowMethodType method = MultiWindowMethodType::onSend;
    WindowType window = WindowType::miniInput;
    MultiWindowActionType action = MultiWindowActionType::none;
    QJsonObject params;

    // {"action": the action's name} followed by params; a params entry named
    // "action" wins.
    QJsonObject toJson() const;
};

// The messenger between the main window and its sub-windows. A sub-window is
// a second process of this program started with "multi_window", its id and a
// JSON text. The main window listens on a local channel that only its user
// can reach; a sub-window learns the channel and a secret made for it from
// its environment (never its command line) and must present both with the id
// it was given. Calls from anything else are refused. Every accepted call
// from another window is announced on the event bus as "multiWindowManager".
class MultiWindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kMiniInputWindowId = 2;
    static constexpr const char* kChannelVariable = "PARVOK_WINDOW_CHANNEL";
    static constexpr const char* kSecretVariable = "PARVOK_WINDOW_SECRET";
    static constexpr int kMaxMessageBytes = 4 * 1024 * 1024;

    static MultiWindowManager& getInstance();
    // Destroys the instance (tests).
    static void resetInstance();

    // This process is the sub-window with the id (before initListen).
    void setSubWindowId(int id);
    bool isSubWindow() const { return m_ownId > 0; }
    int windowId() const { return m_ownId; }

    // Main window: listens for its sub-windows. Sub-window: connects to the
    // main window named by its environment. Idempotent.
    void initListen();

    // Main window. Starts a sub-window; gives its id, or -1 when it could not start.
    int createWindow(const QString& argumentsJson);
    QList<int> subWindowIds() const;
    // The process of a sub-window, 0 when unknown.
    qint64 processId(int windowId) const;
    bool isHasWindowWithType() const { return subWindowIds().contains(kMiniInputWindowId); }
    // Invokes a method on a window (0 is the main window, from a sub-window).
    // Calls made before the window has connected are delivered once it has.
    // False when the window is unknown.
    bool invokeMethod(int windowId, const QString& method, const QJsonValue& arguments);
    // "onSend" with the message's JSON text on window 2, when it exists.
    void sendWindowWithParams(const MultiWindowActionParams& params);
    void sendMiniInputWindowData(MultiWindowActionType action, const QJsonObject& params);
    // Window operations on a sub-window; queued until it has connected.
    void setFrame(int windowId, const QRect& frame);
    void center(int windowId);
    void setTitle(int windowId, const QString& title);
    void show(int windowId);
    void close(int windowId);

    // The program started for sub-windows (tests); default: this executable.
    void setProgram(const QString& program) { m_program = program; }
    // The main window's channel address (empty before initListen).
    QString channelAddress() const;
    // One line read from the connection of a window (0: the main window)
    // after its greeting: a call is announced, a control from the main
    // window reaches this sub-window; an unreadable line is dropped (logged).
    void receive(int fromWindowId, const QByteArray& line);

Q_SIGNALS:
    // Main window: a sub-window presented its id and secret.
    void windowConnected(int windowId);
    void windowClosed(int windowId);
    // Sub-window: a window operation from the main window ("setFrame" with
    // x, y, width, height; "center"; "setTitle" with title; "show"; "close").
    void controlReceived(const QString& command, const QJsonObject& arguments);

private:
    struct SubWindow {
        QString secret;
        QProcess* process = nullptr;
        QLocalSocket* socket = nullptr;
        QList<QByteArray> pending;
    };

    MultiWindowManager();
    void listenAsMain();
    void connectToMain();
    void acceptConnection(QLocalSocket* socket);
    void handleHello(QLocalSocket* socket, const QJsonObject& hello);
    void handleMessage(int fromWindowId, const QJsonObject& message);
    void sendTo(int windowId, const QJsonObject& message);
    void sendControl(int windowId, const QString& command, const QJsonObject& arguments = {});
    void forget(int windowId);

    int m_ownId = 0;
    bool m_listening = false;
    QString m_program;
    int m_nextId = 1;
    QLocalServer* m_server = nullptr;
    QHash<int, SubWindow> m_windows;
    // Sub-window side: the connection to the main window.
    QLocalSocket* m_mainSocket = nullptr;
    bool m_mainReady = false;
    QList<QByteArray> m_mainPending;
};
