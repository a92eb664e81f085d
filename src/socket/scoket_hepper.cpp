/*
 * Builds request models with fresh ids and sends them over the socket channel, logging both the
 * request and its reply. sendModel makes the id, shows the model to the caller's hook, then passes
 * it to the channel with a callback that logs before calling the caller's own.
 */
#include "socket/scoket_hepper.h"

#include "socket/request_ids.h"
#include "utils/log_utils.h"

#include <QJsonDocument>

SendRequestModel ScoketHepper::getSendRequestModel(const QString& event, const QString& idPrefix,
                                                   const QString& requestJson, int index) {
    // Prefix "a", stamp 1700000000000000 and index 0 give "a_17000000000000000"; the index follows
    // the stamp with no separator.
    const QString id = idPrefix + QLatin1Char('_') + QString::number(RequestIds::nextMicros()) + QString::number(index);
    return SendRequestModel(id, event, requestJson);
}

QString ScokeSendExtension::name(SocketSend kind) {
    switch (kind) {
    case SocketSend::create_dialogue: return QStringLiteral("create_dialogue");
    case SocketSend::chat: return QStringLiteral("chat");
    case SocketSend::delete_chat: return QStringLiteral("delete_chat");
    case SocketSend::stop_chat: return QStringLiteral("stop_chat");
    case SocketSend::retry_parse: return QStringLiteral("retry_parse");
    case SocketSend::cancel_parse: return QStringLiteral("cancel_parse");
    case SocketSend::parse_task: return QStringLiteral("parse_task");
    case SocketSend::polish: return QStringLiteral("polish");
    }
    // Reached only for a value outside the enum; the result is then a null text.
    return QString();
}

void ScokeSendExtension::sendModel(SocketSend kind, const QJsonObject& params, QObject* context,
                                   SocketManagerUtil::Callback callback, const QString& id,
                                   std::function<void(const SendRequestModel&)> sendCallback,
                                   SocketManagerUtil& channel) {
    const QString event = name(kind);
    const SendRequestModel model(event + QString::number(RequestIds::nextMicros()) + id, event,
                                 QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    // Event and id only: the request may carry a note's text.
    LogUtils::i(QStringLiteral("socket send： event=%1 id=%2").arg(model.event, model.requestId));
#ifndef QT_NO_DEBUG
    LogUtils::d(QStringLiteral("socket send： ") + LogUtils::maskBody(model.toJson()));
#endif
    // The hook has to run before the send: on a channel that is not connected, sendMessage answers
    // with -1 before it returns, and the caller would otherwise get the reply before knowing the
    // request id.
    if (sendCallback) sendCallback(model);
    channel.sendMessage(model, context, [callback](const SendResponseModel& reply) {
        // Replies made locally, such as -1 and -2, pass through here as well; a reply without a
        // code is logged with an empty one.
        LogUtils::i(QStringLiteral("socket resp： event=%1 id=%2 code=%3")
                        .arg(reply.event, reply.requestId, reply.code ? QString::number(*reply.code) : QString()));
#ifndef QT_NO_DEBUG
        LogUtils::d(QStringLiteral("socket resp： ") +
                    LogUtils::maskBody(QJsonDocument(reply.toJson()).toJson(QJsonDocument::Compact)));
#endif
        if (callback) callback(reply);
    });
}
