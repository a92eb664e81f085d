/*
 * Matches location text against a fixed route table and keeps the router's stack of locations.
 * Each go or push runs the location through accept, which reports the usage event, looks the path
 * up and yields what goes on the stack. Only then is changed emitted, so listeners read the
 * finished stack.
 */
#include "pages/app_routes.h"

#include "point/point_action_type.h"
#include "point/send_point_manager.h"

#include <QUrl>

Observable<QString> routeNotifier{QStringLiteral("/home")};

const QList<RouteEntry>& AppRoutes::table() {
    using T = RouteTransition;
    static const QList<RouteEntry> routes{
        {QStringLiteral("/splash"), QStringLiteral("DeskUnitSplash"), false, T::routerDefault},
        {QStringLiteral("/login"), QStringLiteral("LoginPage"), false, T::routerDefault},
        {QStringLiteral("/home"), QStringLiteral("ContentPage"), true, T::none},
        {QStringLiteral("/netdisk"), QStringLiteral("NetdiskPage"), true, T::none},
        {QStringLiteral("/album"), QStringLiteral("NetdiskPage"), true, T::none},
        {QStringLiteral("/note"), QStringLiteral("NetdiskPage"), true, T::none},
        {QStringLiteral("/recycle"), QStringLiteral("RecyclePage"), true, T::none},
        {QStringLiteral("/aboutparvok"), QStringLiteral("AboutParvok"), true, T::none},
        {QStringLiteral("/setting"), QStringLiteral("SettingPage"), true, T::none},
        {QStringLiteral("/setting/tellUs"), QStringLiteral("TellUsPage"), true, T::fade},
        {QStringLiteral("/setting/aboutUs"), QStringLiteral("AboutPage"), true, T::fade},
        {QStringLiteral("/setting/updataLog"), QStringLiteral("UpdateLog"), true, T::fade},
        {QStringLiteral("/setting/feat"), QStringLiteral("FeatPage"), true, T::fade},
    };
    return routes;
}

const RouteEntry* AppRoutes::find(const QString& location) {
    const QString path = QUrl(location).path();
    // The path must match in full: "/setting/feat?x=1" finds its entry, "/setting/feat/" finds
    // none. The pointer refers into the static table, so it stays valid.
    for (const RouteEntry& entry : table())
        if (entry.path == path) return &entry;
    return nullptr;
}

QString AppRoutes::startLocation(bool isLogin) {
    // True means a login is still due, not that one has been made.
    return isLogin ? QStringLiteral("/login") : QStringLiteral("/home");
}

std::optional<PointActionType> AppRoutes::pointFor(const QString& location) {
    QString name = QUrl(location).path();
    // Every slash goes, so "/setting/feat" is compared as "settingfeat".
    name.remove(QLatin1Char('/'));
    for (PointActionType type : PointActionTypes::all())
        if (PointActionTypes::name(type) == name) return type;
    return std::nullopt;
}

AppRouter::AppRouter(const QString& initialLocation, QObject* parent) : QObject(parent) {
    m_stack << accept(initialLocation);
}

QString AppRouter::accept(const QString& location) {
    // Reported before the lookup, so the event does not depend on the route being known.
    if (const auto point = AppRoutes::pointFor(location)) SendPointManager::instance().sendPointActionType(*point);
    if (AppRoutes::find(location)) return location;
    // A later matched navigation leaves this value in place, so it does not by itself tell that
    // the current page is "/404".
    m_extra = location;
    return QString::fromLatin1(AppRoutes::kNotFound);
}

void AppRouter::go(const QString& location) {
    m_stack = QStringList{accept(location)};
    Q_EMIT changed();
}

void AppRouter::push(const QString& location) {
    m_stack << accept(location);
    Q_EMIT changed();
}

bool AppRouter::pop() {
    // The bottom location stays, so the stack never runs empty. Going back reports no usage event.
    if (m_stack.size() < 2) return false;
    m_stack.removeLast();
    Q_EMIT changed();
    return true;
}
