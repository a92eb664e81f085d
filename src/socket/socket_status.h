#pragma once

#include <QString>

// The connection state of the WebSocket channel, by index.
enum class SocketStatus { socketStatusConnected = 0, socketStatusFailed = 1, socketStatusClosed = 2 };

// Names of the channel's state notices, by index.
enum class SocketIssueStatus { socketConnected = 0, socketClosed = 1, userLogout = 2, codeFun = 3 };

namespace SocketIssueStatuses {
QString name(SocketIssueStatus status);
// Whether the text is one of the four names.
bool isName(const QString& text);
}  // namespace SocketIssueStatuses
