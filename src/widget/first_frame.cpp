#include "widget/first_frame.h"

#include "utils/async.h"
#include "utils/clock.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Watches one window until it is exposed, then posts the waiting work: the
// window paints while it handles that expose, so the work runs after it.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QWindow* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
        // A window that stays unexposed (started minimised) gets its work all the same.
        AppTimer::singleShot(kLatestMs, this, [this] { fire(); });
    }

    void add(QObject* context, std::function<void()> fn) { m_waiting.append({context, std::move(fn)}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) fire();
        return false;
    }

private:
    static constexpr int kLatestMs = 1000;

    void fire() {
        if (m_fired) return;
        m_fired = true;
        m_window->removeEventFilter(this);
        for (Waiting& w : m_waiting)
            if (w.context) postToLoop(w.context, std::move(w.fn));
        m_waiting.clear();
        deleteLater();
    }

    QWindow* m_window;
    bool m_fired = false;
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    QList<Waiting> m_waiting;
};

}  // namespace

namespace FirstFrame {

void after(QWidget* widget, QObject* context, std::function<void()> fn) {
    QWidget* top = widget ? widget->window() : nullptr;
    QWindow* window = top ? top->windowHandle() : nullptr;
    if (!window || window->isExposed()) return postToLoop(context, std::move(fn));
    auto* watch = window->findChild<ExposeWatch*>(QString(), Qt::FindDirectChildrenOnly);
    if (!watch) watch = new ExposeWatch(window);
    watch->add(context, std::move(fn));
}

}  // namespace FirstFrame
