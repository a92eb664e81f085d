#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the development server tells a user's other connections when one
// connection changes something: each accepted request kind has the push kind
// that carries the change, with the request's own payload as its content.
namespace PushFanout {

// "upload_block" -> "sync_insert_block", ...; nothing for requests that
// change nothing another device shows (ping, chat, ...).
std::optional<QString> pushEventFor(const QString& requestEvent);

// The push frame: code 100, the push kind as event, the server time in whole
// seconds as message and the content as JSON text. A push that answers a
// request (speech to text, related notes) carries that request's id.
QJsonObject pushFrame(const QString& pushEvent, const QJsonObject& content, qint64 serverTimeSeconds,
                      const QString& requestId = QString());

}  // namespace PushFanout
