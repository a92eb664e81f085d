#pragma once

#include "platform/ui/window_buttons.h"
#include "utils/observable.h"

#include <QPointer>
#include <QWidget>

class AIExpandRightBtn;
class ContentController;
class ExpandLeftBtn;
class QLabel;
class Refresh;
class VersionUpgrade;

// The floating bar over the notes page's centre column: the tag pane's
// button, the view's title, the sync button, the upgrade badge and the AI
// pane's toggle, on a translucent ground the notes show through. A drag on
// the bar itself moves the window.
//
// It keeps the tag pane's open state under "leftTabExpandStorage" and fits
// the window to it: opening the pane while the bar is 570 px wide or less
// widens the window by 240 px (on the screen), and a bar of 370 px or less
// closes an open pane.
class ContentRightTop : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kTitleMaxWidth = 200;
    static constexpr int kGrowBelowWidth = 570;  // this wide or less, opening the pane widens the window
    static constexpr int kGrowBy = 240;
    static constexpr int kGrowSettleMs = 200;    // the window manager's time to apply the new size
    static constexpr int kCloseAtWidth = 370;    // this wide or less, the open pane closes
    static inline const QString kStorageKey = QStringLiteral("leftTabExpandStorage");
    static inline const QString kExpandEvent = QStringLiteral("AppLeftMenuExpand");

    explicit ContentRightTop(QWidget* parent = nullptr);
    ~ContentRightTop() override;

    bool isLeftOpen() const { return m_leftOpen; }
    double lastWidth() const { return m_lastWidth; }
    bool isGrowPending() const { return m_growPending; }
    QString titleText() const;  // the full title, before eliding
    // The tooltip text that shows `text` as written, markup characters included.
    static QString plainToolTip(const QString& text);

    ExpandLeftBtn* expandButton() const { return m_expand; }
    QLabel* titleLabel() const { return m_title; }
    Refresh* refreshButton() const { return m_refresh; }
    VersionUpgrade* upgradeBadge() const { return m_upgrade; }
    AIExpandRightBtn* aiButton() const { return m_ai; }

    // The sync button's action: back to the recent notes (the tag filter
    // cleared, their first local page listed), then a pull from the server.
    void refresh();

Q_SIGNALS:
    // A drag on the bar began and the window was asked to move.
    void moveStarted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onExpand(const QVariant& value);
    void onLayout();
    void showTitle();

    QPointer<ContentController> m_controller;
    Observable<bool> m_noRefresh{false};  // the sync button's flag without a page controller
    ExpandLeftBtn* m_expand = nullptr;
    QLabel* m_title = nullptr;
    Refresh* m_refresh = nullptr;
    VersionUpgrade* m_upgrade = nullptr;
    AIExpandRightBtn* m_ai = nullptr;
    double m_lastWidth = 0;
    WindowPan m_pan;
    bool m_growPending = false;
    bool m_layoutWaiting = false;  // a layout came while the window grew
    bool m_closeQueued = false;
    bool m_leftOpen = true;
};
