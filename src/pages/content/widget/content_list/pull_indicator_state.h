#pragma once

#include <QString>
#include <QtGlobal>

// The state of one end of the note list: the refresh header at the newest
// end (the user pulls up) or the load footer at the oldest end. A pure rule
// of inputs and time, so a table can test it and the widget only draws it.
class PullIndicatorState {
public:
    enum class Kind { header, footer };
    enum class Phase { inactive, dragging, armed, ready, processing, done, noMore, failed };
    enum class Result { success, noMore, failed };

    static constexpr double kTriggerPx = 70;   // a pull this far arms the indicator
    static constexpr double kAutoLoadPx = 30;  // the footer loads on its own this near the end
    static constexpr int kResultMs = 1000;     // how long the header shows its result

    explicit PullIndicatorState(Kind kind) : m_kind(kind) {}

    // The user pulls `distance` px past the end (0 once back inside).
    void drag(double distance);
    // The pull ends. True when it starts the task: the caller runs it, then
    // calls start() and finish().
    bool release();
    // The list came within `distance` px of the footer's end: true when the
    // footer starts loading on its own (the caller runs the load as above).
    bool nearEnd(double distance);
    void start();
    void finish(Result result, qint64 nowMs);
    // Time passed: a result shown long enough goes away.
    void advance(qint64 nowMs);
    // Back to the start (a new list); a running task keeps its state.
    void reset();

    Kind kind() const { return m_kind; }
    Phase phase() const { return m_phase; }
    double distance() const { return m_distance; }
    bool busy() const { return m_phase == Phase::ready || m_phase == Phase::processing; }
    // When the shown result goes away (header), 0 when none is timed.
    qint64 resultUntilMs() const { return m_resultUntil; }
    QString text() const { return text(m_kind, m_phase); }
    static QString text(Kind kind, Phase phase);

private:
    bool canPull() const;

    Kind m_kind;
    Phase m_phase = Phase::inactive;
    double m_distance = 0;
    qint64 m_resultUntil = 0;
};
