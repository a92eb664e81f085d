// The routes: the bin's page, and "敬请期待" for the pages still to come;
// with PARVOK_SCREENSHOT_DIR set, a picture of the bin.
#include "recycle_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/netdisk/netdisk_page.h"
#include "pages/recycle/recycle_page.h"
#include "pages/recycle/widget/recycle_content.h"
#include "pages/recycle/widget/recycle_top.h"
#include "routes/placeholder_page.h"
#include "utils/service_registry.h"
#include "widget/menu/drop_menu_widget.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace test {
namespace {

using RecyclePagesTest = RecycleTest;

// The search goes through all nested children, so labels inside cards are included.
QStringList labels(const QWidget& page) {
    QStringList out;
    for (const QLabel* label : page.findChildren<QLabel*>()) out << label->text();
    return out;
}

TEST_F(RecyclePagesTest, TheRoutesBuildTheirPages) {
    for (const char* route : {"/netdisk", "/album", "/note"}) {
        std::unique_ptr<QWidget> page(Pages::build(QString::fromLatin1(route)));
        ASSERT_NE(qobject_cast<NetdiskPage*>(page.get()), nullptr) << route;
        // Comparing the whole list shows that the notice is the page's sole label, on all three
        // routes.
        EXPECT_EQ(labels(*page), QStringList{"敬请期待"}) << route;
    }
    // Stored before the page is built, since its card is expected as soon as the page exists.
    storeNote(QStringLiteral("n"), 2, 1);
    std::unique_ptr<QWidget> page(Pages::build(QStringLiteral("/recycle")));
    auto* bin = qobject_cast<RecyclePage*>(page.get());
    ASSERT_NE(bin, nullptr);
    EXPECT_TRUE(labels(*page).contains(RecycleTop::kTitle));
    EXPECT_TRUE(labels(*page).contains(RecycleContent::kNotice));
    EXPECT_EQ(bin->content()->list()->cardCount(), 1);
    // Destroying the page must also take its controller out of the registry, so the check comes
    // before TearDown removes it anyway.
    page.reset();
    EXPECT_EQ(ServiceRegistry::find<RecycleContentController>(), nullptr);
}

TEST_F(RecyclePagesTest, ScreenshotOfTheBin) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    // Without a target directory there is nothing to produce, so the test counts as skipped, not
    // passed.
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    storeNote(QStringLiteral("text"), 2, 3);
    // Built by hand because storeNote makes text notes. Its age of two days puts it between the
    // three-day and the one-day note.
    ContentBean voice;
    voice.id = voice.uniqueId = QStringLiteral("voice");
    voice.userId = QString::fromLatin1(kUserId);
    voice.type = QStringLiteral("voice");
    voice.status = 2;
    voice.createTime = voice.updateTime = now() - 2 * kDay;
    Media m;
    m.id = QStringLiteral("f1");
    m.url = m.path = QStringLiteral("http://store.test/v.wav");
    m.duration = 14;
    voice.attachment = {m};
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, voice.toDBJson()));
    ContentBean longer = storeNote(QStringLiteral("longer"), 2, 1);
    ContentItem item;
    item.insert = QStringLiteral("周会纪要：\n1. 回收站里的笔记三十天后自动删除\n2. 恢复后回到原来的位置\n");
    longer.content = {item};
    // storeNote has already written the row, so the longer text has to be saved over it before the
    // page reads it.
    ASSERT_TRUE(DBActionHelper::updateById(longer.toDBJson()));
    // Status 1 keeps this note itself out of the bin; it is there as a child of "longer".
    storeNote(QStringLiteral("longer-r"), 1, 0, QStringLiteral("longer"));

    QStringList* log = &played;
    // The page gets a controller without a channel and with fake players, so drawing it needs
    // neither a connection nor an audio device.
    RecyclePage page([log] {
        return std::make_unique<RecycleContentController>(nullptr,
                                                          [log] { return std::make_unique<FakeOutput>(log); });
    });
    page.resize(1000, 760);
    page.show();
    // Showing and laying out a page can queue further events, so one round may not be enough
    // before the picture is taken.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    page.grab().save(QDir(dir).filePath(QStringLiteral("recycle-bin.png")));
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// A press and release on a card's "..." opens its menu in the window.
TEST_F(RecyclePagesTest, TheCardMenuOpensFromItsButton) {
    // A single note means a single card, so the search by object name below can find just that
    // card's menu.
    storeNote(QStringLiteral("n"), 2, 1);
    QWidget window;
    window.resize(1000, 700);
    // The overlay host belongs to the window and must be attached before the click, because that
    // is where the opened menu is looked up.
    OverlayHost::attach(&window);
    // The window is the parent and deletes the page when it goes out of scope.
    auto* page = new RecyclePage({}, &window);
    page->resize(1000, 700);
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* menu = page->findChild<DropMenuWidget*>(QStringLiteral("recycleCardMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    // Gives queued work from the click a chance to run before the host's entries are checked.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(OverlayHost::of(&window)->entries().isEmpty());
}

}  // namespace
}  // namespace test
