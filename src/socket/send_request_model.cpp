/*
 * Holds one socket request and writes it as a JSON frame by hand, borrowing Qt's JSON writer for
 * the escaping of each text.
 */
#include "socket/send_request_model.h"

#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// A JSON string literal with its quotes.
QByteArray jsonString(const QString& s) {
    // Wraps the text in an array and cuts off the brackets: ["a"] becomes "a", quotes kept.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}
}  // namespace

SendRequestModel::SendRequestModel(QString id, QString ev, QString req)
    : requestId(std::move(id)), event(std::move(ev)), request(std::move(req)) {
    createTime();
}

void SendRequestModel::createTime() { sendTime = Clock::instance().nowMs(); }

QByteArray SendRequestModel::toJson() const {
    // Joined by hand because QJsonObject sorts its keys and would put "event" first.
    return "{\"request_id\":" + jsonString(requestId) + ",\"event\":" + jsonString(event) +
           ",\"request\":" + (request.isNull() ? QByteArray("null") : jsonString(request)) + "}";
}
