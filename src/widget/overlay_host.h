#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The overlay layer of a top-level window. Toasts, dialogs, menus and
// tooltips are entries of it: child widgets of the window that float above
// the page, kept on top when the page adds children, and told when the window
// is resized. The shell attaches one host to its main window.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    // The host of `window` (a top-level widget), made on first call.
    static OverlayHost* attach(QWidget* window);
    // The host of the window that holds `view`, or nullptr when none.
    static OverlayHost* of(const QWidget* view);
    // The host of the first attached window still alive: where toasts
    // without an owner appear.
    static OverlayHost* primary();

    QWidget* window() const { return m_window; }
    QSize size() const;
    // Insets of the window that overlays keep clear of (caption, frame).
    QMargins viewPadding() const { return m_padding; }
    void setViewPadding(QMargins padding) { m_padding = padding; }

    // Puts an entry on top of the others. The window owns it; deleting the
    // entry removes it.
    void insert(QWidget* entry);
    QList<QWidget*> entries() const;

Q_SIGNALS:
    void resized(QSize size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlayHost(QWidget* window);
    void raiseEntries();

    QWidget* m_window;
    QMargins m_padding;
    QList<QPointer<QWidget>> m_entries;
    bool m_raising = false;
};

// An entry that covers the whole window behind its content: dialogs, menus
// and detail views. A press on the barrier (outside the content, or anywhere
// not taken by a control when `tapThroughContent`) or Escape closes it when it
// is dismissible. It is deleted when it closes.
class OverlayRoute : public QWidget {
    Q_OBJECT
public:
    OverlayRoute(OverlayHost* host, QColor barrier, bool dismissible);
    ~OverlayRoute() override;

    // Inserts the route into its host, shows it and takes the focus.
    void open();
    // Closes the route: `closed` is announced once, then the widget goes.
    void pop();
    bool isPopped() const { return m_popped; }
    bool isDismissible() const { return m_dismissible; }
    void setTapThroughContent(bool on) { m_tapThroughContent = on; }

    // The route that holds `view`, or nullptr.
    static OverlayRoute* of(QWidget* view);

Q_SIGNALS:
    void closed();

protected:
    virtual void onBarrierTap();
    // Takes the closed route off the screen; by default at once.
    virtual void leave();
    // Lays the content out for the window size.
    virtual void layoutContent() {}
    OverlayHost* host() const { return m_host; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<OverlayHost> m_host;
    QColor m_barrier;
    bool m_dismissible;
    bool m_tapThroughContent = false;
    bool m_popped = false;
    bool m_pressOnBarrier = false;
};

// The barrier colour of dialogs.
inline const QColor kDialogBarrier{0, 0, 0, 138};
