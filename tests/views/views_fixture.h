#pragma once

#include "support/manual_clock.h"
#include "support/test_env.h"
#include "widget/overlay_host.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace test {

// A shown top-level window with an overlay, a manual clock and text scale 1.
class ViewsTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Advances the clock and lets deferred deletes run.
    void advance(qint64 ms);
    static void flush();

    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<QWidget> m_window;
    OverlayHost* m_host = nullptr;
};

// Input sent straight to a widget, as the window system would deliver it.
void click(QWidget* w, QPoint at = QPoint(-1, -1));
void pressKey(QWidget* w, int key);
void enter(QWidget* w);
void leave(QWidget* w);

template <typename T>
QList<T*> entriesOf(OverlayHost* host) {
    QList<T*> out;
    for (QWidget* e : host->entries())
        if (auto* t = qobject_cast<T*>(e); t && t->isVisible()) out.append(t);
    return out;
}

}  // namespace test
