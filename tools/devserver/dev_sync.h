#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class DevServer;

// The note and tag changes a connection sends over the WebSocket channel:
// the development server keeps them for later pulls (the channel then pushes
// each accepted change, with its push kind, to the user's other connections).
class DevStore;

namespace DevSync {

// Registers the change handlers on the server's WebSocket side.
void install(DevServer& server);

// A note as the note pull serves it, from an "upload_block" request stored
// at the server time `now`: content and attr as JSON text, tags from the
// note's tag-link changes, attachments in the pull's form.
QJsonObject pulledNote(const QJsonObject& uploadBlock, qint64 now);

// The service keeps a tag for every name a stored note carries, as a tag the
// user made; names it knows keep their row.
void keepNoteTags(DevStore& store, const QString& userId, const QJsonObject& note, qint64 now);

// A Delta's tag items of `oldName` renamed to `newName`, or removed with the
// space typed after them when `newName` is empty.
QJsonArray renameTagItems(const QJsonArray& ops, const QString& oldName, const QString& newName);

// A push of any kind on cue (tests): sent to every open connection, with the
// given request id, and with the message when one is given (a push without a
// message, or with one that is not a number, is a case the client handles).
void cue(DevServer& server, const QString& event, const QJsonValue& content, const QString& requestId,
         const std::optional<QString>& message);
// The same with the server time as message and no request id.
void cue(DevServer& server, const QString& event, const QJsonValue& content);

}  // namespace DevSync
