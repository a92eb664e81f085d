/*
 * Builds the fixed list of named pages on the first call and hands the same list to later callers.
 */
#include "routes/get_routers.h"

const QList<NamedPage>& GetRouters::getPages() {
    static const QList<NamedPage> pages{
        {QStringLiteral("/"), QString(), {std::make_shared<const LoginMiddleware>()}},
        {QStringLiteral("/login"), QStringLiteral("LoginPage"), {}},
        {QStringLiteral("/homePage"), QStringLiteral("ContentPage"), {}},
    };
    return pages;
}
