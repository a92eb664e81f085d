#pragma once

#include <QPointer>
#include <QWidget>

class AppRouter;
class QVariant;
class ShellNavigator;
class UnitRailNavigation;
class WindowButtons;

// The desktop shell: the rail on the left, the nested navigator's page filling
// the rest, the caption buttons over its top right corner. While it lives it
// is the main window's focus listener and the application's lifecycle
// observer, and it ends the sign-in when the token expires. A press
// anywhere in it closes the floating emoji panel and tag and note pop-ups.
class DeskUnitDeskNavigation : public QWidget {
    Q_OBJECT
public:
    explicit DeskUnitDeskNavigation(AppRouter* router, QWidget* parent = nullptr);
    ~DeskUnitDeskNavigation() override;

    UnitRailNavigation* rail() const { return m_rail; }
    ShellNavigator* navigator() const { return m_navigator; }
    // True once the first frame's set-up (sizing, database, close, tray) ran.
    bool isStarted() const { return m_started; }

    // Shows the router's current stack.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onFirstFrame();
    void showDatabaseNotice();
    void onTokenInvalid(const QVariant& argument);
    void onLifecycle(Qt::ApplicationState state);
    // A press closes the floating panels; the emoji button pressed keeps its panel for its own click.
    void closePopups(QWidget* pressed);

    QPointer<AppRouter> m_router;
    UnitRailNavigation* m_rail;
    ShellNavigator* m_navigator;
    WindowButtons* m_buttons;
    QPointer<QWidget> m_window;
    bool m_firstFrameQueued = false;
    bool m_started = false;
    quint64 m_lastPress = 0;
};

// What the shell's first frame does to the main window, once per window:
// the size of the window rules (centred when no left edge is stored), the
// bounds saver, the close interception and the tray.
class ShellWindow {
public:
    static void sizeOnFirstFrame(QWidget* window);
    static void installOnce(QWidget* window);
};
