/*
 * Turns recordings into text by tasks keyed by file id. A start either joins the running task or
 * subscribes to the pushes, arms a timer and sends the request. The task then ends by a refusing
 * reply, by its timer or by its push, and these ways meet in finish, which takes the task out of
 * the table before it calls the waiters. The tasks share one subscription, dropped when the table
 * is empty.
 */
#include "voice/asr_util.h"

#include "socket/socket_helper.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/sendable_path.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

namespace {
constexpr int kUnknownDurationTimeout = 120;
constexpr int kMinTimeout = 60;
constexpr int kMaxTimeout = 1200;

// A JSON text value, escaped as the encoder does it.
QString jsonText(const QString& value) {
    // The value is encoded inside a one-element array and the two brackets are cut off: a"b
    // becomes ["a\"b"] and then "a\"b", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
}  // namespace

struct AsrUtil::Task {
    std::unique_ptr<AppTimer> timer;
    QList<Completion<std::optional<QString>>> waiters;
};

AsrChannel AsrChannel::over(SocketManagerUtil& channel) {
    AsrChannel out;
    SocketManagerUtil* c = &channel;
    out.send = [c](const SendRequestModel& r, QObject* context, SocketManagerUtil::Callback reply) {
        c->sendMessage(r, context, std::move(reply));
    };
    out.subscribe = [c](QObject* context, SocketManagerUtil::Callback onPush) {
        SyncEventNoAlwaysTypeExt::addSubscribe(*c, context, std::move(onPush));
    };
    out.unsubscribe = [c] { SyncEventNoAlwaysTypeExt::removeSubscribe(*c); };
    out.isSubscribed = [c] { return SyncEventNoAlwaysTypeExt::isSubscribed(*c); };
    return out;
}

AsrUtil::AsrUtil(AsrChannel channel) : m_channel(std::move(channel)) {}

AsrUtil::~AsrUtil() {
    if (m_subscribed && m_channel.unsubscribe) m_channel.unsubscribe();
}

AsrUtil& AsrUtil::instance() {
    if (AsrUtil* registered = ServiceRegistry::find<AsrUtil>()) return *registered;
    return *ServiceRegistry::put<AsrUtil>(std::make_unique<AsrUtil>());
}

int AsrUtil::_dynamicTimeout(std::optional<qint64> durationSeconds) {
    if (!durationSeconds) return kUnknownDurationTimeout;
    // Adding one before halving rounds up: 241 seconds give 121. 30 seconds give 15, raised to 60;
    // 3000 give 1500, cut to 1200. Zero or a negative length gets 60, not the 120 of an unknown
    // one.
    const qint64 half = *durationSeconds <= 0 ? 0 : (*durationSeconds + 1) / 2;
    return int(qBound(qint64(kMinTimeout), half, qint64(kMaxTimeout)));
}

SendRequestModel AsrUtil::_makeRequestModel(const QString& fileId, const QString& path, AsrType type) {
    // Written by hand: the server reads the keys in this order, and a JSON
    // object would sort them.
    const QString request = QStringLiteral("{\"unique_id\":%1,\"category\":%2,\"path\":%3}")
                                .arg(jsonText(fileId), QString::number(int(type)), jsonText(path));
    SendRequestModel model(fileId, kEvent, request);
    model.createTime();
    return model;
}

void AsrUtil::start(const QString& fileId, const QString& path, AsrType type, std::optional<qint64> durationSeconds,
                    QObject* context, Completion<std::optional<QString>> done) {
    // Without a context there is nothing to guard by, and done is called whatever has gone
    // meanwhile.
    Completion<std::optional<QString>> call =
        context ? guarded<std::optional<QString>>(context, std::move(done)) : std::move(done);
    // A recording still on this machine (its upload never landed in the
    // listed note) is refused here: its path is not the service's to know.
    if (!SendablePath::isSendable(path) || path.isEmpty()) {
        LogUtils::e(QStringLiteral("语音转文字文件未上传 =======> ") + fileId);
        ToastExt::toast(kRefusedText);
        postToLoop(&m_context, [call] { call(std::nullopt); });
        return;
    }
    // The joining caller's type and duration are not used, and the timer keeps running from the
    // first start.
    if (const std::shared_ptr<Task> running = m_running.value(fileId)) {
        running->waiters << call;
        return;
    }
    _subscribeEvent();
    auto task = std::make_shared<Task>();
    task->waiters << call;
    task->timer = Clock::instance().createTimer(&m_context);
    task->timer->setSingleShot(true);
    // The task owns the timer and the timer owns this callback; a shared pointer in it would form
    // a cycle and keep the task alive.
    std::weak_ptr<Task> weak = task;
    task->timer->setCallback([this, fileId, weak] {
        if (auto t = weak.lock()) onTimeout(fileId, t);
    });
    task->timer->start(_dynamicTimeout(durationSeconds) * 1000);
    // Entered before the request is sent, because onAck and _onEvent act only on tasks they find
    // in the table.
    m_running.insert(fileId, task);
    LogUtils::i(QStringLiteral("语音转文字开始 =======> ") + fileId);
    m_channel.send(_makeRequestModel(fileId, path, type), &m_context, [this, fileId, weak](const SendResponseModel& r) {
        if (auto t = weak.lock()) onAck(fileId, t, r);
    });
}

void AsrUtil::_subscribeEvent() {
    // The channel forgets every listener after a 401, so its own answer
    // counts, not only the flag: otherwise every later task would time out.
    if (m_subscribed && (!m_channel.isSubscribed || m_channel.isSubscribed())) return;
    m_channel.subscribe(&m_context, [this](const SendResponseModel& push) { _onEvent(push); });
    m_subscribed = true;
}

void AsrUtil::_tryRemoveSubscribeEvent() {
    if (!m_running.isEmpty()) return;
    m_channel.unsubscribe();
    m_subscribed = false;
}

void AsrUtil::onAck(const QString& fileId, const std::shared_ptr<Task>& task, const SendResponseModel& reply) {
    // A reply without a code counts as 0 and so as a refusal.
    if (reply.code.value_or(0) == 200) return;  // the task waits for its push
    // The same file id may have been started again since; comparing the pointers keeps an old
    // task's reply from ending the new one.
    if (m_running.value(fileId) != task) return;
    LogUtils::e(QStringLiteral("语音转文字任务被拒绝 =======> %1 code=%2")
                    .arg(fileId, reply.code ? QString::number(*reply.code) : QStringLiteral("none")));
    ToastExt::toast(kRefusedText);
    finish(fileId, std::nullopt);
}

void AsrUtil::onTimeout(const QString& fileId, const std::shared_ptr<Task>& task) {
    if (m_running.value(fileId) != task) return;
    LogUtils::e(QStringLiteral("语音转文字超时 =======> ") + fileId);
    ToastExt::toast(kTimeoutText);
    finish(fileId, std::nullopt);
}

void AsrUtil::_onEvent(const SendResponseModel& push) {
    // Running tasks stay in the table: a push can still reach them if a later start subscribes
    // again, otherwise their timers end them.
    if (push.code == 401) {
        // The channel dropped every listener; the next start registers again.
        m_subscribed = false;
        return;
    }
    // The request was sent with the file id as its id, so the push's request id is the key of the
    // table.
    if (push.requestId.isEmpty() || !m_running.contains(push.requestId)) return;
    if (push.code == 100) {
        // The text as it stands; a push without content gives nothing.
        finish(push.requestId, push.content.isNull() ? std::nullopt : std::optional<QString>(push.content));
        return;
    }
    LogUtils::e(QStringLiteral("语音转文字失败 =======> ") + push.requestId);
    ToastExt::toast(push.message.isEmpty() ? kFailedText : push.message);
    finish(push.requestId, std::nullopt);
}

void AsrUtil::finish(const QString& fileId, const std::optional<QString>& result) {
    // Table, timer and subscription are settled before a waiter runs, so a waiter that starts the
    // same file id again gets a new task instead of joining this one. A second finish for the id
    // finds nothing and returns.
    const std::shared_ptr<Task> task = m_running.take(fileId);
    if (!task) return;
    if (task->timer) task->timer->stop();
    _tryRemoveSubscribeEvent();
    const auto waiters = task->waiters;
    for (const auto& waiter : waiters)
        if (waiter) waiter(result);
}
