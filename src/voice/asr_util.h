#pragma once

#include "socket/socket_manager_util.h"
#include "utils/async.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// The kind of recognition asked for; the number is sent as "category".
enum class AsrType { shortVoice = 1, realtimeVoice = 3 };

// How speech to text reaches the server: a channel's requests and its
// lasting "sync_audio_asr" subscription, or a test's stand-in.
struct AsrChannel {
    std::function<void(const SendRequestModel& request, QObject* context, SocketManagerUtil::Callback reply)> send;
    std::function<void(QObject* context, SocketManagerUtil::Callback onPush)> subscribe;
    std::function<void()> unsubscribe;
    // Whether the channel still holds the subscription.
    std::function<bool()> isSubscribed;

    // Over `channel`, which must outlive the user.
    static AsrChannel over(SocketManagerUtil& channel);
};

// Speech to text of one recording that already lies in object storage: one
// "audio_asr" request per file id, answered by a "sync_audio_asr" push.
// Callers decide what to do with the text; this never touches notes.
//
// The process's instance is registered in the ServiceRegistry at first use
// (`instance()`); tests put a subclass, or one on their own channel, there
// first.
class AsrUtil {
public:
    static inline const QString kRefusedText = QStringLiteral("文本转换任务创建失败");
    static inline const QString kFailedText = QStringLiteral("文本转换失败");
    static inline const QString kTimeoutText = QStringLiteral("文本转换超时");
    static inline const QString kEvent = QStringLiteral("audio_asr");

    explicit AsrUtil(AsrChannel channel = AsrChannel::over(SocketManagerUtil::instance()));
    virtual ~AsrUtil();

    static AsrUtil& instance();

    // `done` gets the transcript, or nothing when the request was refused,
    // the recognition failed or no result came in time (the user is told
    // why). It is dropped once `context` is gone. A second start for a file
    // id that is running shares the first one's result. A path that is no
    // object-store key (a file of this machine) is refused without a request.
    virtual void start(const QString& fileId, const QString& path, AsrType type, std::optional<qint64> durationSeconds,
                       QObject* context, Completion<std::optional<QString>> done);

    // How long a task waits for its push, in seconds: half the recording
    // (a half rounds up), at least 60 and at most 1200; 120 when unknown.
    static int _dynamicTimeout(std::optional<qint64> durationSeconds);
    // The request envelope: id the file id itself, keys "unique_id",
    // "category", "path" in this order.
    static SendRequestModel _makeRequestModel(const QString& fileId, const QString& path, AsrType type);

    int runningCount() const { return int(m_running.size()); }
    bool isRunning(const QString& fileId) const { return m_running.contains(fileId); }

private:
    struct Task;
    void _subscribeEvent();
    void _onEvent(const SendResponseModel& push);
    void _tryRemoveSubscribeEvent();
    void onAck(const QString& fileId, const std::shared_ptr<Task>& task, const SendResponseModel& reply);
    void onTimeout(const QString& fileId, const std::shared_ptr<Task>& task);
    // Takes the task out and hands every waiter the result.
    void finish(const QString& fileId, const std::optional<QString>& result);

    AsrChannel m_channel;
    QObject m_context;  // timers and channel callbacks die with the instance
    QHash<QString, std::shared_ptr<Task>> m_running;
    bool m_subscribed = false;
};
