#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// A guard on a named page: it may send a navigation elsewhere. The base
// keeps every navigation where it was going.
class RouteMiddleware {
public:
    virtual ~RouteMiddleware() = default;
    virtual std::optional<QString> redirect(const QString& route) const {
        Q_UNUSED(route);
        return std::nullopt;
    }
};

// The guard of the named page "/": it overrides nothing, so it redirects
// nothing.
class LoginMiddleware : public RouteMiddleware {};

// A page known by name besides the router's locations.
struct NamedPage {
    QString name;
    QString page;
    QList<std::shared_ptr<const RouteMiddleware>> middlewares;
};

// The named pages: "/" (an empty page guarded by LoginMiddleware), "/login"
// and "/homePage". No navigation uses these names; the router's table
// (AppRoutes) is what the window follows.
class GetRouters {
public:
    static const QList<NamedPage>& getPages();
};
