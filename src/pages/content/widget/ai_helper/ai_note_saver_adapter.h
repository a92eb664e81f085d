#pragma once

#include "ai_helper/ai_note_saver.h"

// Saves an AI answer as a note the way the card's "save as" does: through
// the registered ContentListController's createNewNote, which stores,
// lists, announces and sends it. Without the note list nothing is saved.
class ContentListNoteSaver : public AiNoteSaver {
public:
    // Registers the saver for the AI chat (the AI pane calls it once).
    static void install();
    void createNewNote(const ContentBean& note, Completion<> done) override;
};
