/*
 * Turns the router's stack into page widgets by comparing it with the stack shown before. sync()
 * keeps the common start of both lists, drops the pages above it and builds the new ones;
 * showTop() then picks the visible page and fade() animates the change. m_pages and m_locations
 * run in parallel, index by index, so both must change together.
 */
#include "layout/shell_navigator.h"

#include "pages/app_routes.h"
#include "routes/placeholder_page.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

ShellNavigator::ShellNavigator(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ShellNavigator")); }

static bool fades(const QString& location) {
    const RouteEntry* entry = AppRoutes::find(location);
    return entry && entry->transition == RouteTransition::fade;
}

void ShellNavigator::sync(const QStringList& locations) {
    int keep = 0;
    while (keep < m_locations.size() && keep < locations.size() && m_locations[keep] == locations[keep]) ++keep;
    m_transition = nullptr;
    QWidget* leaving = nullptr;
    // Removal runs from the top down because takeLast() must match index i. Going from [/home,
    // /setting] to [/home] gives keep 1, so index 1 goes, fading out if its route fades and the
    // navigator is visible.
    for (int i = int(m_pages.size()) - 1; i >= keep; --i) {
        QWidget* page = m_pages.takeLast();
        if (i == m_locations.size() - 1 && fades(m_locations[i]) && isVisible())
            leaving = page;
        else
            delete page;
    }
    m_locations = locations.mid(0, keep);
    for (int i = keep; i < locations.size(); ++i) {
        QWidget* page = Pages::build(locations[i], this);
        page->setGeometry(rect());
        m_pages << page;
        m_locations << locations[i];
    }
    showTop();
    if (leaving)
        fade(leaving, false);  // over the page below; deleted once it has gone
    else if (keep < locations.size() && fades(locations.last()))
        fade(m_pages.last(), true);
}

void ShellNavigator::showTop() {
    for (int i = 0; i < m_pages.size(); ++i) m_pages[i]->setVisible(i == m_pages.size() - 1);
    if (QWidget* top = currentPage()) top->raise();
}

void ShellNavigator::fade(QWidget* page, bool in) {
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(in ? 0.0 : 1.0);
    page->setGraphicsEffect(effect);
    page->show();
    page->raise();
    auto* animation = new QVariantAnimation(page);
    animation->setDuration(AppRoutes::kFadeMs);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, page, [page, in] {
        if (in)
            page->setGraphicsEffect(nullptr);
        else
            page->deleteLater();
    });
    m_transition = animation;
    animation->start();
}

void ShellNavigator::resizeEvent(QResizeEvent*) {
    // Children are searched instead of m_pages, because a page fading out has left that list yet
    // must still follow the size.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
}
