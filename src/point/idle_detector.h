#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class QEvent;

// Use time while the user works in the shell. It starts an idle timer when it
// is made; user input starts a use-time span (UseTime::setGetFocusTime) and,
// when no timer runs, a new one. Input while a timer runs does not restart
// it. When the timer fires the span so far is reported (UseTime::reportUseTime),
// so an active user's time goes out in spans of about kIdleMs and the next
// input starts the next span. Hover counts at most once per kHoverMs.
// Timers run on the application Clock.
class IdleDetector : public QObject {
public:
    static constexpr int kIdleMs = 10'000;
    static constexpr int kHoverMs = 100;

    enum class Input { press, release, key, hover };

    // Whether an event sent to this object is input to the watched area.
    using Scope = std::function<bool(QObject* receiver)>;

    explicit IdleDetector(Scope scope, QObject* parent = nullptr);
    ~IdleDetector() override;

    // Watches every event that reaches `target` (the application, for all
    // of the window's widgets); only those the scope accepts count.
    void watch(QObject* target);

    void onInput(Input input);
    bool isTimerRunning() const;

    // The input an event stands for: a press (a tap or the start of a pan),
    // a release (the end of a tap or drag), a key, or a pointer move with no
    // button held (hover). Moves during a drag and everything else count as
    // nothing.
    static std::optional<Input> inputOf(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Scope m_scope;
    std::unique_ptr<AppTimer> m_timer;
    std::optional<qint64> m_lastHoverMs;
};
