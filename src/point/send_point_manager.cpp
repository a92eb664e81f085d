/*
 * Turns a usage event into a request path and hands it to an installed transport function. The
 * public send calls meet in send(), which logs first and then drops events without a code or
 * without a transport. The lifecycle handler feeds the same path, using one flag to tell a return
 * to the foreground from a first activation.
 */
#include "point/send_point_manager.h"

#include "utils/log_utils.h"

namespace {
SendPointManager::HttpGet& httpGet() {
    // Starts as an empty function, which send() tests before calling; setHttpGet replaces this
    // same object.
    static SendPointManager::HttpGet get;
    return get;
}

QString stateName(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive: return QStringLiteral("resumed");
    case Qt::ApplicationInactive: return QStringLiteral("inactive");
    case Qt::ApplicationHidden: return QStringLiteral("hidden");
    case Qt::ApplicationSuspended: return QStringLiteral("paused");
    }
    return QStringLiteral("unknown");
}
}  // namespace

SendPointManager& SendPointManager::instance() {
    static SendPointManager manager;
    return manager;
}

void SendPointManager::setHttpGet(HttpGet get) { httpGet() = std::move(get); }

void SendPointManager::sendPointActionType(PointActionType type) { send(type, std::nullopt); }

void SendPointManager::send(PointActionType type, std::optional<qint64> useTimeSeconds) {
    const int code = PointActionTypes::code(type);
    LogUtils::d(QStringLiteral("埋点上报：") + PointActionTypes::text(type) + QStringLiteral("：") +
                QString::number(code));
    if (code < 0) return;  // an event without a code is never sent
    if (!httpGet()) return;
    QString path = QStringLiteral("/v1/system/visitor/") + QString::number(code);
    // useTime with 12 gives "/v1/system/visitor/564?visit_time=12". A value of 0 is still
    // appended; only an absent one leaves the query out.
    if (useTimeSeconds) path += QStringLiteral("?visit_time=") + QString::number(*useTimeSeconds);
    httpGet()(path);
}

void SendPointManager::didChangeAppLifecycleState(Qt::ApplicationState state) {
    LogUtils::d(QStringLiteral("重新回归：") + stateName(state));
    switch (state) {
    case Qt::ApplicationActive:
        // Only Inactive sets the flag, so active, inactive, hidden, active reports openApp once,
        // and the first activation after a start reports nothing.
        if (m_wentInactive) sendPointActionType(PointActionType::openApp);
        m_wentInactive = false;
        break;
    case Qt::ApplicationInactive: m_wentInactive = true; break;
    default: break;
    }
}
