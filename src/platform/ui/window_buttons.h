#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QMouseEvent;
class QPushButton;

// The caption buttons of the frameless main window, right-aligned:
// minimise, maximise or restore, close. Close ends the process at once (in
// order, exit code 0) without the close handler.
class WindowButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{35, 24};
    static constexpr int kSpacing = 5;

    explicit WindowButtons(QWidget* parent = nullptr);

    QPushButton* minimiseButton() const { return m_minimise; }
    QPushButton* maximiseButton() const { return m_maximise; }
    QPushButton* closeButton() const { return m_close; }
    // Draws the three icons in one solid colour (white over a dark dialog
    // barrier, where the style's thin grey icons read as disabled); an
    // invalid colour restores the style's own icons.
    void setIconColor(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void toggleMinimised();
    void toggleMaximised();
    void refresh();

    QPushButton* m_minimise;
    QPushButton* m_maximise;
    QPushButton* m_close;
    QColor m_iconColor;
};

// Tells a pan from a click for a widget whose drag moves the window: a
// press that then moves past the platform's drag distance with the left
// button held. The move starts while the button is still held: handed to
// the window manager after the release, it would follow the pointer until
// the next click.
class WindowPan {
public:
    // Each returns whether it took the event.
    bool press(const QMouseEvent* event);
    // Starts the window's move once the pointer has gone far enough; sets
    // `started` then (one move per pan).
    bool move(const QMouseEvent* event, QWidget* widget, bool* started = nullptr);
    void release(const QMouseEvent* event);

private:
    std::optional<QPointF> m_pressedAt;  // global, while the left button is held
};

// A wrapper where a pan (`WindowPan`) starts moving the window; a press
// alone, or a click, moves nothing, and a double click does nothing (so the
// rail never maximises the window).
class DragToMoveAreaNoDouble : public QWidget {
    Q_OBJECT
public:
    explicit DragToMoveAreaNoDouble(QWidget* child, QWidget* parent = nullptr);

Q_SIGNALS:
    // A pan began and the window was asked to move.
    void moveStarted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    WindowPan m_pan;
};
