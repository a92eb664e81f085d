#pragma once

#include "socket/send_request_model.h"
#include "socket/socket_manager_util.h"

#include <QJsonObject>

// Builds request envelopes with ids of the shape prefix + "_" + time in
// microseconds + index.
class ScoketHepper {
public:
    static SendRequestModel getSendRequestModel(const QString& event, const QString& idPrefix,
                                                const QString& requestJson, int index = 0);
};

// Request kinds whose wire event is the value's name.
enum class SocketSend { create_dialogue, chat, delete_chat, stop_chat, retry_parse, cancel_parse, parse_task, polish };

namespace ScokeSendExtension {
QString name(SocketSend kind);
// Sends the map as the request of `kind`; the request id is the kind's
// name, the time in microseconds and `id`. sendCallback sees the model
// before it is sent.
void sendModel(SocketSend kind, const QJsonObject& params, QObject* context, SocketManagerUtil::Callback callback,
               const QString& id = QString(), std::function<void(const SendRequestModel&)> sendCallback = {},
               SocketManagerUtil& channel = SocketManagerUtil::instance());
}  // namespace ScokeSendExtension
