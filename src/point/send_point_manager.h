#pragma once

#include "point/point_action_type.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Reports usage events to the service: one GET of
// "/v1/system/visitor/<code>", optionally with "?visit_time=<seconds>".
// Requests are fire-and-forget: the reply and any failure are ignored,
// nothing is retried or queued.
class SendPointManager {
public:
    using HttpGet = std::function<void(const QString& pathAndQuery)>;

    static SendPointManager& instance();

    // The transport that sends the GET; installed once the HTTP client
    // exists. Until then (and after setHttpGet(nullptr)) nothing is sent.
    static void setHttpGet(HttpGet get);

    void sendPointActionType(PointActionType type);
    void send(PointActionType type, std::optional<qint64> useTimeSeconds);

    // Called on every application state change: returning to the
    // foreground after having gone inactive reports openApp.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    bool wentInactive() const { return m_wentInactive; }
    // Back to the state of a fresh start (tests).
    void reset() { m_wentInactive = false; }

private:
    SendPointManager() = default;
    bool m_wentInactive = false;
};

// The extension form used at the call sites: the event, with an optional
// use time in whole seconds.
class PointActionTypeSend {
public:
    static void send(PointActionType type, std::optional<qint64> useTime = std::nullopt) {
        SendPointManager::instance().send(type, useTime);
    }
};
