/*
 * Simulates speech recognition as a task that is accepted first and reported later by a push. A
 * request enters the map of running tasks under its file id, and either a clock timer or the
 * control route calls finish(), which removes the task and pushes one result. Whether that result
 * is a failure is decided at that moment, not when the task was accepted.
 */
#include "dev_asr.h"

#include "dev_object_store.h"
#include "dev_server.h"
#include "platform/wav_writer.h"
#include "utils/clock.h"

#include <QJsonDocument>

namespace {
const QString kPush = QStringLiteral("sync_audio_asr");

QJsonObject answer(int code, const QString& message) { return {{"code", code}, {"message", message}}; }

DevHttpResponse json(const QJsonObject& o, int status = 200) {
    return {status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}
}  // namespace

DevAsr::DevAsr(DevServer& server, DevObjectStore* store, QObject* parent)
    : QObject(parent), m_server(server), m_store(store) {
    server.ws().setEventHandler(QStringLiteral("audio_asr"),
                                [this](const QString& user, const QJsonObject& f) { return onAudioAsr(user, f); });
    server.setControlRoute("POST", QStringLiteral("asr"), [this](const DevHttpRequest& req) {
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        if (o.contains(QStringLiteral("refuse"))) setRefuse(o.value(QStringLiteral("refuse")).toBool());
        // `message` and `code` are read only together with `fail`; leaving them out resets them to
        // an empty text and kFailCode.
        if (o.contains(QStringLiteral("fail")))
            setFail(o.value(QStringLiteral("fail")).toBool(), o.value(QStringLiteral("message")).toString(),
                    o.value(QStringLiteral("code")).toInt(kFailCode));
        // Affects tasks accepted from now on: timers already started keep running, and ending the
        // hold starts none for tasks already held.
        if (o.contains(QStringLiteral("hold"))) setHold(o.value(QStringLiteral("hold")).toBool());
        if (o.contains(QStringLiteral("delay_ms"))) setDelayMs(qMax(0, o.value(QStringLiteral("delay_ms")).toInt()));
        return json({{"ok", true}});
    });
    server.setControlRoute("POST", QStringLiteral("asr-finish"), [this](const DevHttpRequest& req) {
        const bool ok = finish(QJsonDocument::fromJson(req.body).object().value(QStringLiteral("unique_id")).toString());
        return json({{"ok", ok}}, ok ? 200 : 404);
    });
}

void DevAsr::setFail(bool fail, const QString& message, int code) {
    m_fail = fail;
    m_failMessage = message;
    // 100 is success on the wire; a failure never carries it.
    m_failCode = code == 100 || code == 0 ? kFailCode : code;
}

QJsonObject DevAsr::onAudioAsr(const QString& userId, const QJsonObject& frame) {
    ++m_requests;
    const QJsonObject req =
        QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
    const QString fileId = req.value(QStringLiteral("unique_id")).toString();
    const QString path = req.value(QStringLiteral("path")).toString();
    // The push is addressed by the request id, which must be the file id.
    if (fileId.isEmpty() || path.isEmpty() || frame.value(QStringLiteral("request_id")).toString() != fileId)
        return answer(400, QStringLiteral("unique_id and path are required"));
    if (m_refuse) return answer(500, QStringLiteral("任务创建失败"));
    // A repeat while the task runs is accepted but starts no second timer, so the file still gets
    // a single push.
    if (m_running.contains(fileId)) return {};
    const int run = ++m_runs;
    m_running.insert(fileId, {userId, path, run});
    if (!m_hold) {
        AppTimer::singleShot(m_delayMs, this, [this, fileId, run] {
            // The run number keeps an old timer off a newer task. If run 1 is finished early and
            // the file is requested again as run 2, the timer of run 1 finds 2 and does nothing. A
            // task that is gone reads as run 0, which matches none, as runs start at 1.
            if (m_running.value(fileId).run == run) finish(fileId);
        });
    }
    return {};
}

bool DevAsr::finish(const QString& fileId) {
    const auto it = m_running.constFind(fileId);
    if (it == m_running.constEnd()) return false;
    // Copied because erasing the entry invalidates the iterator, and the pushes below still need
    // the user and the path.
    const Task task = *it;
    m_running.erase(it);
    DevWs& ws = m_server.ws();
    if (m_fail) {
        ws.pushResult(task.userId, kPush, fileId, m_failCode, m_failMessage, QString());
        return true;
    }
    const QString text = m_store ? transcriptFor(m_store->object(task.path)) : QString();
    if (text.isEmpty()) {
        ws.pushResult(task.userId, kPush, fileId, 404, QStringLiteral("音频文件不存在或无法识别"), QString());
        return true;
    }
    ws.pushResult(task.userId, kPush, fileId, 100, QString::number(Clock::instance().nowSeconds()), text);
    return true;
}

QString DevAsr::transcriptFor(const QByteArray& wav) {
    const std::optional<WavInfo> info = WavInfo::parse(wav);
    if (!info) return QString();
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. A recording under 500 ms
    // gives 0, yet the text is not empty, so finish() reports it as a success.
    const qint64 seconds = (info->durationMs() + 500) / 1000;
    return QStringLiteral("语音时长约 %1 秒").arg(seconds);
}
