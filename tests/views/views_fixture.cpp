/*
 * Builds a fresh window, overlay host and manual clock for each test, and feeds widgets hand-made
 * events. sendEvent() delivers before it returns, so only deferred work needs flush().
 */
#include "views_fixture.h"

#include "app/app_service.h"
#include "utils/toast_util.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace test {

void ViewsTest::SetUp() {
    DataRootTest::SetUp();
    m_clock = std::make_unique<ScopedManualClock>();
    textScaleNotifier.set(1.0);
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_host = OverlayHost::attach(m_window.get());
    m_window->show();
}

void ViewsTest::TearDown() {
    // The window goes first, so its widgets die while the clock and presenters still exist. The
    // presenters and the text scale are global and would otherwise leak into the next test.
    m_window.reset();
    flush();
    ToastUtil::setPresenter({});
    ToastUtil::setOwnedPresenter({});
    ToastExt::setPresenter({});
    textScaleNotifier.set(1.0);
    m_clock.reset();
    DataRootTest::TearDown();
}

void ViewsTest::advance(qint64 ms) {
    m_clock->clock.advance(ms);
    flush();
}

void ViewsTest::flush() {
    // processEvents() alone may leave deferred deletes waiting when no event loop runs, so they
    // are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void click(QWidget* w, QPoint at) {
    // (-1, -1) stands for the widget's centre.
    if (at == QPoint(-1, -1)) at = w->rect().center();
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The widget must survive the press, as the release goes to the same pointer.
    QApplication::sendEvent(w, &release);
}

void pressKey(QWidget* w, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void enter(QWidget* w) {
    const QPointF at = QPointF(w->rect().center());
    QEnterEvent event(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
}

void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

}  // namespace test
