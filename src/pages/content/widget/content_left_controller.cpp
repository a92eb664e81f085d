/*
 * Counts the notes of the fixed views into observables, on request or after a database change
 * heard on the event bus. Outside a pull, a change posts one recount to the event loop; between
 * beginPull() and endPull() it starts a timer instead. The boolean members record what is posted,
 * running or changed, and the delayed callbacks check them again before they count. Changes are
 * heard only after onInit(), until onClose().
 */
#include "pages/content/widget/content_left_controller.h"

#include "db/shorthand_action_helper.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"

#include <limits>

namespace {
const QString kDbDataChange = QStringLiteral("dbDataChange");

// Bounded in 64 bits before the narrowing: -1 gives 0, and 3000000000 gives 2147483647.
int clampCount(qint64 n) { return int(qBound<qint64>(0, n, qint64(std::numeric_limits<int>::max()))); }
}  // namespace

ContentLeftController::ContentLeftController(QObject* parent) : QObject(parent) {}

ContentLeftController::~ContentLeftController() { onClose(); }

ContentLeftController* ContentLeftController::registerInstance(FirstCount first) {
    auto* controller = ServiceRegistry::put(std::make_unique<ContentLeftController>());
    controller->onInit(first);
    return controller;
}

void ContentLeftController::onInit(FirstCount first) {
    // Stands before the listening check, so a second call can count again without subscribing
    // twice.
    if (first == FirstCount::now) initDBLen();
    if (m_listening) return;
    m_listening = true;
    eventBus().on(kDbDataChange, this, [this](const QVariant&) { listenerDB(); });
}

void ContentLeftController::onClose() {
    if (!m_listening) return;
    m_listening = false;
    // This cancels a posted recount: its callback still runs but finds the mark false and returns.
    m_recountPosted = false;
    m_pulling = m_changedInPull = false;
    eventBus().offOwner(kDbDataChange, this);
}

void ContentLeftController::beginPull() { m_pulling = true; }

void ContentLeftController::endPull() {
    if (!m_pulling) return;
    m_pulling = false;
    if (!m_changedInPull) return;
    m_changedInPull = false;
    recountLater();
}

// The announcements of one commit arrive together in one turn: the first
// posts the recount, the rest find it waiting. During a pull, a recount at
// most every kPullRecountMs: each page would otherwise recount 100,000 notes.
void ContentLeftController::listenerDB() {
    if (!m_listening) return;
    if (!m_pulling) return recountLater();
    m_changedInPull = true;
    // One timer serves all changes in its span. A change at 0 ms starts it, changes at 500 and
    // 1500 ms only set the mark, and a single count follows at 2000 ms.
    if (m_pullTimerRunning) return;
    m_pullTimerRunning = true;
    AppTimer::singleShot(kPullRecountMs, this, [this] {
        m_pullTimerRunning = false;
        if (!m_pulling || !m_changedInPull) return;  // the pull's end recounted
        m_changedInPull = false;
        initDBLen();
    });
}

void ContentLeftController::recountLater() {
    if (m_recountPosted) return;
    m_recountPosted = true;
    postToLoop(this, [this] {
        if (!m_recountPosted) return;  // closed meanwhile
        // Cleared before the count, so a change announced while it runs can post another.
        m_recountPosted = false;
        initDBLen();
    });
}

void ContentLeftController::initDBLen() {
    ++m_recounts;
    const ShorthandActionHelper::ViewCounts c = ShorthandActionHelper::instance().countViews();
    allCount.set(clampCount(c.all));
    collectCount.set(clampCount(c.collect));
    todoCount.set(clampCount(c.todo));
    voiceCount.set(clampCount(c.voice));
    fileCount.set(clampCount(c.file));
    imageVideoCount.set(clampCount(c.imageVideo));
    textCount.set(clampCount(c.text));
    locationCount.set(clampCount(c.location));
}

Observable<int>* ContentLeftController::counterOf(ElementEvent view) {
    switch (view) {
    case ElementEvent::mainBtn: return &allCount;
    case ElementEvent::needBtn: return &collectCount;
    case ElementEvent::todoBtn: return &todoCount;
    case ElementEvent::voiceBtn: return &voiceCount;
    case ElementEvent::fileBtn: return &fileCount;
    case ElementEvent::imageAndViodeBtn: return &imageVideoCount;
    case ElementEvent::textBtn: return &textCount;
    case ElementEvent::locationBtn: return &locationCount;
    default: return nullptr;
    }
}
