#pragma once

#include "pages/content/widget/content_list/pull_indicator_state.h"

#include <QWidget>
#include <memory>

class AppTimer;

// Draws one end's indicator of the note list over its viewport: the text of
// its state, the footer's between two short rules. Hidden while the state
// has no text; a timed result goes away on the Clock.
class PullIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kRuleWidth = 60;

    explicit PullIndicator(PullIndicatorState::Kind kind, QWidget* parent = nullptr);
    ~PullIndicator() override;

    PullIndicatorState& state() { return m_state; }
    const PullIndicatorState& state() const { return m_state; }
    QString text() const { return m_state.text(); }
    // Shows what the state says now and times the end of a shown result.
    void refresh();
    // Whether the indicator's end of the list is in view; out of view it hides.
    void setInView(bool inView);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PullIndicatorState m_state;
    std::unique_ptr<AppTimer> m_resultTimer;
    bool m_inView = true;
};
