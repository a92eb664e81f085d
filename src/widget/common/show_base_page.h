#pragma once

#include "utils/event_bus.h"
#include "widget/overlay_host.h"

#include <optional>

class SvgIcon;

// Keeps isDetailViewOpen in step with the number of open detail views, so
// that closing one of two leaves the flag set. Every detail view (this frame,
// the video preview) reports its start and end here.
class DetailViewTracker {
public:
    static void opened();
    static void closed();
    static int openCount();
};

// The full-window frame of the detail dialogs (note info, related notes,
// share, link extraction): the content centred under a close icon at the top
// right. The close icon, a tap anywhere that no control of the content takes,
// Escape and the event "closeDialog" close it. While it is open it counts as
// an open detail view; when it ends it removes only its own "closeDialog"
// listener.
class ShowBasePage : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kCloseSize = 30;

    // `showClose` empty or true: the close icon shows.
    ShowBasePage(OverlayHost* host, QWidget* content, std::optional<bool> showClose = std::nullopt);
    ~ShowBasePage() override;

    static ShowBasePage* show(QWidget* context, QWidget* content, std::optional<bool> showClose = std::nullopt);

    SvgIcon* closeIcon() const { return m_close; }
    QWidget* content() const { return m_content; }

protected:
    void layoutContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end();

    QWidget* m_content;
    SvgIcon* m_close = nullptr;
    EventBus::Token m_closeToken = 0;
    bool m_ended = false;
};
