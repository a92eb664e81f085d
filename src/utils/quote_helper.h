#pragma once

#include <QJsonArray>
#include <QString>

// The quote rows of a note (TABLE_NOTE_QUOTE): which other notes it quotes.
class QuoteHelper {
public:
    // Replaces the signed-in user's quote rows of the note with one row per
    // quote map {"quote_unique_id", "title"} (each "" when absent). An empty
    // list only deletes. Failures are logged; when the old rows cannot be
    // deleted, no new ones are written (they would double up).
    static void updateNoteQuote(const QString& uniqueId, const QJsonArray& quotes);
};
