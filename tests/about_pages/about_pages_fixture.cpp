/*
 * Adds the feedback add-on to the settings fixture and resets the static state that outlives a
 * test: the change log and the two update flags. Without this, a list fetched by one test would
 * keep the next from asking the server.
 */
#include "about_pages_fixture.h"

#include "config/global.h"
#include "pages/setting/update_log.h"
#include "routes/placeholder_page.h"

namespace test {

void AboutPagesTest::SetUp() {
    SettingsTest::SetUp();
    feedback = std::make_unique<DevFeedback>(*server);
    UpdateLog::infoList().clear();
    Global::isUpataSys = false;
    Global::isForceUpataSys = false;
    // The feedback tests expect these two values in the posted body.
    Global::appVersion = QStringLiteral("1.2.3");
    Global::osVersion = QStringLiteral("Windows 11");
}

void AboutPagesTest::TearDown() {
    UpdateLog::infoList().clear();
    Global::isUpataSys = false;
    Global::isForceUpataSys = false;
    SettingsTest::TearDown();
    feedback.reset();
}

QWidget* AboutPagesTest::open(const QString& location) {
    router->push(location);
    // Built as the shell builds its pages: without a router, finding the
    // window's own.
    QWidget* page = Pages::build(location, window.get());
    page->resize(window->size());
    window->show();
    page->show();
    return page;
}

}  // namespace test
