/*
 * Maps a location to a newly built page widget, comparing only the path part, and falls back to a
 * simple page that shows a name and the location. The login and home branches also update shared
 * application state before they construct their page, so building them has effects beyond the
 * widget returned. The router is passed on to the pages that take it.
 */
#include "routes/placeholder_page.h"

#include "config/global.h"
#include "pages/content/content_page.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "pages/login/login_page.h"
#include "pages/setting/feat_page.h"
#include "pages/setting/about_page.h"
#include "pages/setting/set_base.h"
#include "pages/setting/setting_page.h"
#include "pages/setting/tell_us_page.h"
#include "pages/setting/update_log.h"
#include "pages/netdisk/netdisk_page.h"
#include "pages/recycle/recycle_page.h"
#include "pages/app_routes.h"
#include "widget/view_theme.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& pageName, const QString& location, QWidget* parent)
    : QWidget(parent), m_pageName(pageName), m_location(location) {
    // The full location goes into the object name, query included, so a page for "/x?id=1" is
    // found as "page:/x?id=1".
    setObjectName(QStringLiteral("page:") + location);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(pageName);
    auto* route = new QLabel(location);
    for (QLabel* label : {title, route}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    // The labels are already in the column, so this stretch has to go in at index 0; with the one
    // added at the end it keeps them vertically centred.
    column->insertStretch(0, 1);
    column->addStretch(1);
    // The label pointers are captured by value because the local variables are gone once the
    // constructor returns.
    ViewTheme::followTextScale(this, [title, route] {
        title->setFont(ViewTheme::font(20, QFont::Bold));
        route->setFont(ViewTheme::font(13));
    });
    route->setStyleSheet(QStringLiteral("color: #7C828D;"));
}

QWidget* Pages::build(const QString& location, QWidget* parent, AppRouter* router) {
    // Drops the query and fragment, so "/setting?from=home" still matches "/setting".
    const QString path = QUrl(location).path();
    // Used only by the fallback at the end: a location found in the table but without a branch
    // here shows its page name, and one not found shows "404".
    const RouteEntry* entry = AppRoutes::find(location);
    if (path == QLatin1String("/login")) {
        // Leaving the session ends the AI chat with its pane. (Only a sign-out
        // lets the profile questions be asked again, not a token expiry.)
        AiHelperContentWidget::disposeInstance();
        isLoginPage = true;
        routeNotifier.set(path);
        // The callback may run after the router is gone; the QPointer is then null and the
        // navigation is skipped.
        QPointer<AppRouter> target(router);
        return new LoginPage([target](const QString& next) {
            if (target) target->go(next);
        }, parent);
    } else if (path == QLatin1String("/home")) {
        routeNotifier.set(path);
        return new ContentPage(parent);
    } else if (path == QLatin1String("/setting")) {
        return new SettingPage(router, parent);
    } else if (path == QLatin1String("/setting/feat")) {
        return new SetBase(new FeatPage, parent);
    } else if (path == QLatin1String("/setting/tellUs")) {
        return new SetBase(new TellUsPage(router), parent);
    } else if (path == QLatin1String("/setting/updataLog")) {
        return new SetBase(new UpdateLog, parent);
    } else if (path == QLatin1String("/setting/aboutUs")) {
        return new SetBase(new AboutPage, parent);
    } else if (path == QLatin1String("/aboutparvok")) {
        return new AboutParvok(parent);
    } else if (path == QLatin1String("/recycle")) {
        return new RecyclePage({}, parent);
    } else if (path == QLatin1String("/netdisk") || path == QLatin1String("/album") || path == QLatin1String("/note")) {
        // Three paths share one page class, which is told the path to tell them apart.
        return new NetdiskPage(path, parent);
    }
    // An unmatched location has no page of its own: it names what failed.
    return new PlaceholderPage(entry ? entry->page : QStringLiteral("404"), location, parent);
}
