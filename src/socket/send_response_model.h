#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

struct SendRequestModel;

// A reply, a push, or a local notice of the WebSocket channel. Null texts
// and an empty code stand for values the frame did not carry.
struct SendResponseModel {
    QString requestId;
    QString event;
    std::optional<int> code;
    QString message;
    QString content;

    // Reads the five wire keys; a key holding a value of another kind makes
    // the frame unreadable (nullopt, with the reason in `error`).
    static std::optional<SendResponseModel> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The local form, for logs: "requestId", "event", "code", "message", "content".
    QJsonObject toJson() const;

    static SendResponseModel socketNotConnect(const SendRequestModel& request);  // -1
    static SendResponseModel socketTimeoutCall(const SendRequestModel& request); // -2
    static SendResponseModel socketFailure(int code, const QString& message);
    static SendResponseModel socketConnected(const QString& stateName);
};
