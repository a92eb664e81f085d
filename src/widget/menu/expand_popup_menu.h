#pragma once

#include "utils/async.h"
#include "widget/overlay_host.h"

#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

class QScrollArea;
class QVariantAnimation;
class PopupMenuRoute;

// The base of the entries of the popup menu.
class ExpandPopupMenuEntry : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void attachTo(PopupMenuRoute* route) { m_route = route; }

protected:
    QPointer<PopupMenuRoute> m_route;
};

// One entry: its content at the start of a box of the minimum height and the
// padding. A tap closes the menu with the entry's value (none when the value
// is invalid, which the button reports as a cancel), then runs the tap action.
class ExpandPopupMenuItem : public ExpandPopupMenuEntry {
    Q_OBJECT
public:
    struct Options {
        QVariant value;  // invalid: none
        std::function<void()> onTap;
        bool enabled = true;
        int minHeight = 48;
        QMargins padding{12, 0, 12, 0};
    };
    ExpandPopupMenuItem(QWidget* content, Options options);

    QVariant value() const { return m_options.value; }
    bool isItemEnabled() const { return m_options.enabled; }
    int minHeight() const { return m_options.minHeight; }
    QWidget* content() const { return m_content; }
    void handleTap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_content;
    Options m_options;
    bool m_hovered = false;
    bool m_pressed = false;
};

using MenuEntries = QList<ExpandPopupMenuEntry*>;

// Where the menu goes: at the top of the position rectangle, growing away
// from the nearer side edge (to the left when the rectangle lies nearer the
// right edge), then pushed inside the window by an 8 px margin plus the view
// padding. Rectangles and points are in window coordinates.
namespace PopupMenuLayout {
constexpr int kMargin = 8;
QPoint place(QSize overlay, QRect position, QSize menu, QMargins padding = {},
             Qt::LayoutDirection direction = Qt::LeftToRight);
// The largest menu the window allows.
QSize maxSize(QSize overlay, QMargins padding = {});
// The panel width: the content width stepped to 56 px, inside the bounds.
int panelWidth(int contentWidth, int minWidth, int maxWidth);
}  // namespace PopupMenuLayout

// The opening motion of a menu of n entries, t from 0 to 1.
namespace PopupMenuMotion {
double interval(double begin, double end, double t);
double panelOpacity(double t);
double widthFactor(int n, double t);
double heightFactor(int n, double t);
double entryOpacity(int i, int n, double t);
}  // namespace PopupMenuMotion

struct MenuConstraints {
    int minWidth = 112;
    int maxWidth = 280;
    int maxHeight = 0;  // 0: any
};

// The open menu: a transparent barrier over the window that closes it, and
// the panel. Its result (the chosen value, or none) is delivered once, after
// the tap action of the chosen entry.
class PopupMenuRoute : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 300;

    PopupMenuRoute(OverlayHost* host, QRect position, MenuEntries entries, MenuConstraints constraints,
                   int durationMs, Completion<QVariant> done);

    // Closes with `value`, runs `between` once the menu is gone, then
    // delivers the value.
    void closeWith(const QVariant& value, const std::function<void()>& between = {});
    // Closes without delivering anything: the menu's owner is gone.
    void dismissSilently();

    QVariantAnimation* openAnimation() const { return m_open; }
    // The closing run, once the menu is closing.
    QVariantAnimation* closeAnimation() const { return m_close; }
    // The white box of the panel, in window coordinates.
    QRect menuRect() const;
    // The part of the box shown now, while it grows or shrinks.
    QSize shownMenuSize() const;
    const MenuEntries& entries() const { return m_entries; }
    QRect position() const { return m_position; }

protected:
    void onBarrierTap() override;
    void layoutContent() override;
    void leave() override;

private:
    void startClosing();
    class Panel;
    struct Outcome {
        QVariant value;
        bool silent = false;
        Completion<QVariant> done;
    };
    void applyProgress(double t);

    QRect m_position;
    MenuEntries m_entries;
    MenuConstraints m_constraints;
    std::shared_ptr<Outcome> m_outcome;
    Panel* m_panel;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVariantAnimation* m_open;
    QVariantAnimation* m_close = nullptr;
    int m_duration;
    QSize m_menuSize;
    double m_progress = 0.0;
};

// Shows a menu over the window of `context` at `position` (window
// coordinates). Returns the route, or nullptr when there is nothing to show.
PopupMenuRoute* expandShowMenu(QWidget* context, QRect position, MenuEntries entries, MenuConstraints constraints,
                               int durationMs, Completion<QVariant> done);

// The popup menu button: tapping the trigger builds the entries and opens the
// menu at the trigger (over it, or under it) plus the offset. A chosen value
// goes to the selection action, a close without one to the cancel action;
// nothing is delivered once the button is gone, and the menu closes with it.
class ExpandDropdownButton : public QWidget {
    Q_OBJECT
public:
    enum class Position { over, under };
    using ItemBuilder = std::function<MenuEntries()>;

    explicit ExpandDropdownButton(QWidget* trigger, QWidget* parent = nullptr);

    void setItemBuilder(ItemBuilder builder) { m_builder = std::move(builder); }
    void setOnOpened(std::function<void()> fn) { m_onOpened = std::move(fn); }
    void setOnSelected(std::function<void(const QVariant&)> fn) { m_onSelected = std::move(fn); }
    void setOnCanceled(std::function<void()> fn) { m_onCanceled = std::move(fn); }
    void setOffset(QPoint offset) { m_offset = offset; }
    void setPosition(Position position) { m_position = position; }
    void setConstraints(MenuConstraints constraints) { m_constraints = constraints; }
    void setDuration(int ms) { m_durationMs = ms; }

    QWidget* trigger() const { return m_trigger; }
    PopupMenuRoute* openMenu() const { return m_route; }
    // The rectangle the menu is placed at, in window coordinates.
    QRect menuPosition() const;
    void showButtonMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_trigger;
    ItemBuilder m_builder;
    std::function<void()> m_onOpened;
    std::function<void(const QVariant&)> m_onSelected;
    std::function<void()> m_onCanceled;
    QPoint m_offset;
    Position m_position = Position::over;
    MenuConstraints m_constraints;
    int m_durationMs = PopupMenuRoute::kDefaultDurationMs;
    QPointer<PopupMenuRoute> m_route;
    bool m_pressed = false;
};
