/*
 * Turns the protobuf bytes of a pull into an APIResponse and passes on its newest update time.
 * getProtobufData sends the GET, drops failed replies and has decodePull choose the message by
 * type; the time then goes through storePullTime to the sink. A time that arrives before a sink is
 * set is lost.
 */
#include "db/proto/pull_reply.h"
#include "http/dio_manager.h"
#include "utils/log_utils.h"

std::optional<APIResponse> DioManager::decodePull(UploadMaxTimeType type, const QByteArray& body, qint64* maxUpdateTime) {
    APIResponse out;
    out.type = type;
    if (type == UploadMaxTimeType::block) {
        const auto reply = PullReply::decodeBlockList(body);
        if (!reply) return std::nullopt;
        *maxUpdateTime = reply->max_update_time();
        // A reply with another code, say 101, still yields a response: hasData is false and no
        // blocks are filled in, while nullopt is kept for bytes that do not decode.
        out.hasData = reply->code() == 100;
        if (out.hasData) out.blocks = PullReply::toContentBeans(*reply);
    } else {
        const auto reply = PullReply::decodeUserTag(body);
        if (!reply) return std::nullopt;
        *maxUpdateTime = reply->max_update_time();
        out.hasData = reply->code() == 100;
        if (out.hasData) out.tags = PullReply::toTagLists(*reply);
    }
    return out;
}

void DioManager::getProtobufData(const QString& path, const QJsonObject& params, UploadMaxTimeType type,
                                 QObject* context, Completion<std::optional<APIResponse>> done,
                                 PullTimeStore store) {
    RawRequest raw = apiRequest(path);
    raw.request.setUrl(withQuery(raw.request.url(), params));
    send(std::move(raw), context, [this, type, done, store](const RawReply& r) {
        if (r.error) {
            // Default options hold no fail callback but leave toasts on.
            formatError(*r.error, HttpOptions{});
            return done(std::nullopt);
        }
        if (r.status != 200 || r.body.isEmpty()) return done(std::nullopt);
        qint64 maxUpdateTime = 0;
        std::optional<APIResponse> response = decodePull(type, r.body, &maxUpdateTime);
        if (!response) {
            LogUtils::e(QStringLiteral("http pull reply could not be decoded"));
            return done(std::nullopt);
        }
        response->maxUpdateTime = maxUpdateTime;
        // Runs before done, so the caller sees the data after the time was handed over.
        if (store == PullTimeStore::onReply) storePullTime(type, maxUpdateTime);
        done(response);
    });
}

void DioManager::storePullTime(UploadMaxTimeType type, qint64 seconds) {
    if (seconds != 0 && m_pullTimeSink) m_pullTimeSink(type, QString::number(seconds));
}
