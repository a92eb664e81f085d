#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the development server tells a user's other connections when one
// connection changes something: each accepted request kind has the push kind
// that carries the change, with the request's own payload as its content.
namespace PushFanout {

constexpr int pushCode = 100;

// "upload_block" -> "sync_insert_block", ...; nothing for requests that
// change nothing another device shows (ping, chat, ...).
std::optional<QString> pushEventFor(const QString& requestEvent);

// A push frame: code 100, the push kind as event, the content as JSON text,
// the request id it answers ("" when none) and the message when one is
// given (the server sends its time in whole seconds there).
QJsonObject pushFrame(const QString& pushEvent, const QString& contentText, const QString& requestId,
                      const std::optional<QString>& message);

}  // namespace PushFanout
