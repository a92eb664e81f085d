/*
 * Builds and takes down the surroundings of the questionnaire tests, and gives them ways to open
 * the dialog and see what it did. Outcomes arrive by three routes: the dialog's callback fills
 * `result`, the event bus raises `userInfoUpdates`, and the server's record of requests answers
 * requests().
 */
#include "portrait_fixture.h"

#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "widget/overlay_host.h"

#include <QTest>

namespace test {

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void PortraitTest::SetUp() {
    TransportTest::SetUp();
    // Whether the dialog was shown is remembered outside the fixture, so it is reset before and
    // after each test; otherwise open() would be refused.
    UserPortraitView::allowAgain();
    portrait = std::make_unique<DevPortrait>(*server);
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    OverlayHost::attach(window.get());
    window->show();
    EventBus::instance().on(QStringLiteral("updataUserInfo"), &owner, [this](const QVariant&) { ++userInfoUpdates; });
}

// Undoes SetUp() backwards: the window with its dialogs goes before the add-on, and the add-on
// before the server it was built on.
void PortraitTest::TearDown() {
    SendPointManager::setHttpGet(nullptr);
    window.reset();
    portrait.reset();
    UserPortraitView::allowAgain();
    TransportTest::TearDown();
}

PortraitCategoryModel PortraitTest::defaultTree() {
    auto tree = PortraitCategoryModel::fromJson(DevPortrait::defaultTree().toVariantMap());
    return tree ? *tree : PortraitCategoryModel();
}

UserPortraitView* PortraitTest::open(const PortraitCategoryModel& root) {
    return UserPortraitView::show(window.get(), root, [this](bool completed) { result = completed; });
}

QList<UserPortraitView*> PortraitTest::dialogs() const {
    QList<UserPortraitView*> out;
    for (UserPortraitView* d : window->findChildren<UserPortraitView*>())
        if (!d->isPopped()) out << d;
    return out;
}

QStringList PortraitTest::requests() const {
    QStringList out;
    for (const auto& r : server->store().received(QStringLiteral("api"))) out << r.method + QLatin1Char(' ') + r.path;
    return out;
}

bool PortraitTest::sawRequest(const QString& methodAndPath) const { return requests().contains(methodAndPath); }

}  // namespace test
