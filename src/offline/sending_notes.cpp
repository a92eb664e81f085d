#include "offline/sending_notes.h"

QSet<QString>& SendingNotes::set() {
    static QSet<QString> s;
    return s;
}

bool SendingNotes::tryBegin(const QString& uniqueId) {
    if (uniqueId.isEmpty() || set().contains(uniqueId)) return false;
    set().insert(uniqueId);
    return true;
}

void SendingNotes::end(const QString& uniqueId) { set().remove(uniqueId); }
bool SendingNotes::contains(const QString& uniqueId) { return set().contains(uniqueId); }
int SendingNotes::count() { return int(set().size()); }
void SendingNotes::clear() { set().clear(); }
