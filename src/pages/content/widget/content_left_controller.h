#pragma once

#include "constants/element_event.h"
#include "utils/observable.h"

#include <QObject>

// The counters of the tag pane's fixed views, kept in step with the local
// database: any committed row change recounts them. A pull saves hundreds of
// rows in one go and each row is announced on its own, so the recount runs
// once per event-loop turn however many announcements that turn brings; a
// whole pull of many pages is held to a recount every two seconds.
class ContentLeftController : public QObject {
    Q_OBJECT
public:
    explicit ContentLeftController(QObject* parent = nullptr);
    ~ContentLeftController() override;

    // When the counters are first set: at once, or by the caller (the tag
    // pane counts after its window's first frame, which shows no counter
    // worth a count of 100,000 notes before it).
    enum class FirstCount { now, byCaller };

    // Registers a new controller in the service registry (replacing the
    // one there) and starts it; PageControllers::removeAll() deletes it.
    static ContentLeftController* registerInstance(FirstCount first = FirstCount::now);

    // Counts (unless left to the caller) and follows "dbDataChange" from
    // here on.
    void onInit(FirstCount first = FirstCount::now);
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

    // While a pull runs, its pages do not each recount: the counters follow
    // at most every kPullRecountMs (on the application clock), and once more
    // when the pull ends, if anything changed. Ending when not begun does
    // nothing.
    static constexpr int kPullRecountMs = 2000;
    void beginPull();
    void endPull();
    bool isHeldForPull() const { return m_pulling; }

    // How many recounts ran since construction (for the views and tests
    // that check bursts of changes stay cheap).
    int recountRuns() const { return m_recounts; }

private:
    void listenerDB();

    void recountLater();

    bool m_listening = false;
    bool m_recountPosted = false;
    bool m_pulling = false;
    bool m_changedInPull = false;
    bool m_pullTimerRunning = false;
    int m_recounts = 0;
};
