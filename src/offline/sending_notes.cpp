/*
 * Keeps one process-wide set of note ids being sent, and runs callbacks once given ids have left
 * it. Each successful tryBegin needs a matching end, or later sends of that note are refused and
 * its waiters stay queued.
 */
#include "offline/sending_notes.h"

#include "utils/async.h"

QSet<QString>& SendingNotes::set() {
    static QSet<QString> s;
    return s;
}

QList<SendingNotes::Waiter>& SendingNotes::waiters() {
    static QList<Waiter> w;
    return w;
}

bool SendingNotes::tryBegin(const QString& uniqueId) {
    if (uniqueId.isEmpty() || set().contains(uniqueId)) return false;
    set().insert(uniqueId);
    return true;
}

void SendingNotes::end(const QString& uniqueId) {
    set().remove(uniqueId);
    wakeWaiters();
}
bool SendingNotes::contains(const QString& uniqueId) { return set().contains(uniqueId); }
int SendingNotes::count() { return int(set().size()); }
void SendingNotes::clear() {
    set().clear();
    wakeWaiters();
}

// If none of the ids is being sent, the callback is posted at once.
void SendingNotes::whenNoneOf(QSet<QString> uniqueIds, QObject* context, std::function<void()> then) {
    waiters().append({std::move(uniqueIds), context, std::move(then)});
    wakeWaiters();
}

void SendingNotes::wakeWaiters() {
    QList<Waiter>& all = waiters();
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        Waiter& w = all[i];
        if (!w.context) {
            all.removeAt(i);
            continue;
        }
        // Ids that have ended are dropped for good: a waiter on A and B whose A ends waits for B
        // alone, even if A begins again.
        w.ids.intersect(set());
        if (!w.ids.isEmpty()) continue;
        // Later, so that the sender that just ended finishes its reply first.
        postToLoop(w.context, std::move(w.then));
        all.removeAt(i);
    }
}
