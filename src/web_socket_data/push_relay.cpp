/*
 * Keeps a process-wide list of awaited request ids, oldest first, and lets a pushed result onto
 * the event bus only if its id and kind are both listed.
 */
#include "web_socket_data/push_relay.h"

#include "utils/event_bus.h"
#include "utils/log_utils.h"

#include <deque>
#include <utility>

namespace {

struct Awaited {
    QString requestId;
    SyncEventType kind;
};

std::deque<Awaited>& table() {
    static std::deque<Awaited> entries;
    return entries;
}

}  // namespace

void PushRelay::expect(SyncEventType kind, const QString& requestId) {
    if (requestId.isEmpty()) return;
    // Dropping the old entry keeps an id in the list once, with its latest kind, and moves it to
    // the young end. The 257th id pushes out the oldest.
    forget(requestId);
    auto& entries = table();
    entries.push_back(Awaited{requestId, kind});
    while (static_cast<int>(entries.size()) > maxAwaited) entries.pop_front();
}

void PushRelay::forget(const QString& requestId) {
    auto& entries = table();
    for (auto it = entries.begin(); it != entries.end();) {
        it = it->requestId == requestId ? entries.erase(it) : it + 1;
    }
}

bool PushRelay::isAwaited(SyncEventType kind, const QString& requestId) {
    if (requestId.isEmpty()) return false;
    for (const Awaited& entry : table()) {
        if (entry.requestId == requestId && entry.kind == kind) return true;
    }
    return false;
}

void PushRelay::clear() { table().clear(); }

bool PushRelay::relay(SyncEventType kind, const QString& requestId, const QVariant& content) {
    if (!isAwaited(kind, requestId)) {
        LogUtils::i(QStringLiteral("丢弃未等待的推送结果 =======> ") +
                    SyncEventTypeExtension::wireName(kind) + QStringLiteral(" request_id: ") + requestId);
        return false;
    }
    // The entry stays listed, so further results under this id are relayed until forget is called.
    eventBus().emit(requestId, content);
    return true;
}
