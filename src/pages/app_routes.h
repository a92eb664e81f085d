#pragma once

#include "utils/observable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

enum class PointActionType;

// The current top-level route as text ("/home" until a page says otherwise).
// The login page sets "/login", the home page "/home"; the window bounds
// saver skips saving while it reads "/login".
extern Observable<QString> routeNotifier;

// How a page enters and leaves: none (zero durations), a 300 ms fade, or the
// router's default.
enum class RouteTransition { none, fade, routerDefault };

struct RouteEntry {
    QString path;     // the full path, "/setting/feat"
    QString page;     // the page shown at that path
    bool inShell = false;
    RouteTransition transition = RouteTransition::routerDefault;
};

class AppRoutes {
public:
    static constexpr int kFadeMs = 300;
    static constexpr const char* kNotFound = "/404";

    // Every route the router knows, in table order.
    static const QList<RouteEntry>& table();
    // The entry of a location (its query and fragment ignored); nullptr when none.
    static const RouteEntry* find(const QString& location);
    // "/login" while no one is signed in, else "/home".
    static QString startLocation(bool isLogin);
    // The usage event of a navigation: the location without any "/" when that
    // names an event ("/home" → home, "/setting/feat" → none).
    static std::optional<PointActionType> pointFor(const QString& location);
};

// The path-based router of the main window: a stack of locations whose top is
// the current one. go() replaces the stack, push() adds on top, pop() removes
// the top. Every navigation reports its usage event and never redirects; an
// unknown location goes to "/404" with the failing location as extra data.
class AppRouter : public QObject {
    Q_OBJECT
public:
    explicit AppRouter(const QString& initialLocation, QObject* parent = nullptr);

    QString location() const { return m_stack.isEmpty() ? QString() : m_stack.last(); }
    QStringList stack() const { return m_stack; }
    // The failing location of the last unmatched navigation.
    QVariant extra() const { return m_extra; }

    void go(const QString& location);
    void push(const QString& location);
    // False when only one page is left.
    bool pop();

Q_SIGNALS:
    void changed();

private:
    QString accept(const QString& location);

    QStringList m_stack;
    QVariant m_extra;
};
