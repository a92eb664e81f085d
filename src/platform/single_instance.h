#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

// One running main window per user and data folder. The first start takes a
// lock file in the application folder and then listens on a local channel that only its owner can
// reach; a later start finds the lock taken, checks that the listener runs as
// the same user, hands its arguments over the channel and ends. The running
// instance only brings its window to the front.
class WindowsSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result {
        first,        // this process is the running instance
        handedOver,   // another instance runs and got the arguments: exit 0
        unreachable,  // another instance holds the lock but cannot be reached
                      // (no channel, no answer, or another user's): exit
        failed,       // this process holds the lock but has no channel: start
        lockUnusable, // the lock file cannot be made: exit, the data folder
                      // cannot be kept to one instance
    };

    // What a start that must not run tells the user.
    static constexpr const char* kAlreadyRunningText = "Parvok 已在运行，请使用已打开的窗口";
    static constexpr const char* kLockUnusableText = "无法锁定数据文件夹，Parvok 未启动";

    static constexpr const char* kPipeName = "cn.iparvok.instance_checker";
    // Largest message read from a second start.
    static constexpr int kMaxMessageBytes = 16 * 1024;

    explicit WindowsSingleInstance(QObject* parent = nullptr);
    ~WindowsSingleInstance() override;

    // The channel's address for the current user and data folder, in a
    // folder only this user can enter; empty when there is none.
    static QString serverName();

    // Decides whether this process is the first instance. In the first one,
    // `callback` later receives the arguments of every second start (after
    // activationRequested is raised); in a second one the arguments are sent.
    Result ensureSingleInstance(const QStringList& arguments,
                                std::function<void(const QStringList&)> callback = {});

    // Decodes one message of a second start: the JSON text of a list of texts.
    // Anything else gives nothing.
    static std::optional<QStringList> decodeMessage(const QByteArray& data);

Q_SIGNALS:
    // A second start asked for the window; the shell brings it to the front.
    void activationRequested();

private:
    bool listen(const QString& name);
    void acceptConnections();
    static bool sendTo(const QString& name, const QStringList& arguments);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void(const QStringList&)> m_callback;
};
