/*
 * Turns a raw channel frame into a typed push, or into nothing. The checks run from the code
 * through the content to the event and the time, and a push is built only when they have all
 * passed.
 */
#include "web_socket_data/push_frame.h"

#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/server_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace PushFrames {

qint64 pushTime(const std::optional<QString>& message) {
    if (!message) return Clock::instance().serviceSeconds();
    bool ok = false;
    const qint64 value = message->trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

std::optional<PushFrame> read(std::optional<int> code, const QString& event,
                              const std::optional<QString>& message,
                              const std::optional<QString>& content, const QString& requestId) {
    // An absent code also differs from pushCode and ends here.
    if (code != pushCode) return std::nullopt;
    const auto kind = SyncEventTypeExtension::fromString(event);
    if (!content || content->isEmpty()) return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        LogUtils::e(QStringLiteral("WebSocketData initializeSocketListener error: ") + error.errorString());
        return std::nullopt;
    }
    QJsonValue decoded;
    if (doc.isObject()) {
        if (doc.object().isEmpty()) return std::nullopt;
        decoded = doc.object();
    } else if (doc.isArray()) {
        if (doc.array().isEmpty()) return std::nullopt;
        decoded = doc.array();
    } else {
        return std::nullopt;
    }
    // Tested only after decoding, so broken JSON is logged even when the event is unknown.
    if (!kind) return std::nullopt;
    // Must come before pushTime: a number beyond 64 bits fails to convert there and would pass as
    // time 0.
    if (message && ServerTime::isOutOfRange(*message)) {
        LogUtils::e(QStringLiteral("WebSocketData initializeSocketListener error: push time out of range: ") + *message);
        return std::nullopt;
    }
    return PushFrame{*kind, decoded, pushTime(message), requestId};
}

}  // namespace PushFrames
