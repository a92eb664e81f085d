#pragma once

#include <QByteArray>
#include <QString>

// One request over the WebSocket channel.
struct SendRequestModel {
    QString requestId;
    QString event;
    QString request;   // the parameters as JSON text; a null text for "ping"
    qint64 sendTime = 0;  // ms since the epoch; stamped when built and when registered, never sent

    SendRequestModel() = default;
    SendRequestModel(QString requestId, QString event, QString request);

    // Stamps the send time with the clock's now.
    void createTime();
    // The wire frame: {"request_id", "event", "request"} in this order;
    // "request" carries the JSON text as a string, or null.
    QByteArray toJson() const;
};
