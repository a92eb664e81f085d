#pragma once

#include "constants/element_event.h"
#include "utils/observable.h"

#include <QObject>

// The counters of the tag pane's fixed views, kept in step with the local
// database: any committed row change recounts them. A pull saves hundreds of
// rows in one go and each row is announced on its own, so the recount runs
// once per event-loop turn however many announcements that turn brings.
class ContentLeftController : public QObject {
    Q_OBJECT
public:
    explicit ContentLeftController(QObject* parent = nullptr);
    ~ContentLeftController() override;

    // Registers a new controller in the service registry (replacing the
    // one there) and starts it; PageControllers::removeAll() deletes it.
    static ContentLeftController* registerInstance();

    // Counts now and follows "dbDataChange" from here on.
    void onInit();
    // Idempotent: drops the subscription and any recount still waiting.
    void onClose();
    // Sets the eight counters from one statement over the user's notes.
    void initDBLen();

    // The counter of a fixed view; nullptr for a view without one.
    Observable<int>* counterOf(ElementEvent view);

    Observable<int> allCount{0};
    Observable<int> collectCount{0};
    Observable<int> todoCount{0};
    Observable<int> voiceCount{0};
    Observable<int> fileCount{0};
    Observable<int> imageVideoCount{0};
    Observable<int> textCount{0};
    Observable<int> locationCount{0};

    // How many recounts ran since construction (for the views and tests
    // that check bursts of changes stay cheap).
    int recountRuns() const { return m_recounts; }

private:
    void listenerDB();

    bool m_listening = false;
    bool m_recountPosted = false;
    int m_recounts = 0;
};
