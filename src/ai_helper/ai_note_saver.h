#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"

// Where an answer saved as a note goes: the notes page stores it as a new
// text note, lists it and sends it (ContentListController::createNewNote).
// Found in the ServiceRegistry; the notes page's side registers it, so the
// chat needs nothing of the page's widgets.
class AiNoteSaver {
public:
    virtual ~AiNoteSaver() = default;
    virtual void createNewNote(const ContentBean& note, Completion<> done) = 0;
};
