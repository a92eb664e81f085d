#pragma once

#include <QString>

// The device id of this installation as the process knows it: set once the
// WebSocket start has determined it, read by the HTTP headers. Until then
// the stored "WEBSCOKET_ID" stands in.
namespace DeviceId {
QString current();
void set(const QString& id);
}  // namespace DeviceId
