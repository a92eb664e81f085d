/*
 * Drives the notes page's left pane through real clicks, hover events and bus events, and checks
 * what the pane and the shared content controller show afterwards. The fixture signs a user in
 * over a local database and registers the controller; the pane is built later, by the tests, once
 * their rows are stored. Notes and tags go straight into the tables: a note's insert reaches the
 * view counts by itself, while the tests that check tag rows ask the controller to reload them.
 * List pages are read off the UI thread and row changes are queued, so checks come after a wait or
 * a few turns of the event loop.
 */
#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_left/content_left.h"
#include "pages/content/widget/content_left/tag_pane_actions.h"
#include "pages/content/widget/content_left/tag_row.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/content/widget/item_menu.h"
#include "pages/page_controllers.h"
#include "point/send_point_manager.h"
#include "support/manual_clock.h"
#include "support/stored_notes.h"
#include "support/test_env.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {
// Owner of each row the helpers insert; it has to be the signed-in user, or the pane's counts and
// lists would not find those rows.
const QString kUser = QStringLiteral("u1");

// The pane on a registered ContentController over a local database; usage
// events are collected instead of sent.
class ContentLeftTest : public test::DataRootTest {
protected:
    // The base goes first because the sign-in uses root(). A failed ASSERT here skips the test
    // body, but TearDown still runs, so it has to cope with a fixture that is only partly set up.
    void SetUp() override {
        test::DataRootTest::SetUp();
        ASSERT_TRUE(test::signInWithNotes(root(), kUser));
        // A static flag outlives the test that set it, so each test starts by clearing it.
        ContentController::isInPlaceEditing = false;
        SendPointManager::setHttpGet([this](const QString& path) { points << path; });
        // The registry owns the controller; content only points at it and dangles once TearDown
        // clears the registry.
        content = ServiceRegistry::put(std::make_unique<ContentController>());
    }
    // Takes things down in reverse: the pane goes while the controllers it works with still exist,
    // and the hook that captured this fixture is dropped before the fixture dies. The base class,
    // set up first, is torn down last.
    void TearDown() override {
        pane.reset();
        SendPointManager::setHttpGet(nullptr);
        PageControllers::removeAll();
        ServiceRegistry::clear();
        test::signOutOfNotes();
        test::DataRootTest::TearDown();
    }
    // The 800 px height matters to the tag list tests, which measure what the rows above leave of
    // it.
    void showPane() {
        pane = std::make_unique<ContentLeft>();
        pane->resize(ContentLeft::kWidth, 800);
        pane->show();
        settle();
    }
    // An event handled in one turn may queue another, hence three turns. No event loop is running
    // here, so processEvents() leaves deleteLater() objects alone; their deletion is sent
    // explicitly to get rid of discarded widgets.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Stores one note whose id and uniqueId are the same, so listed() can be compared with the ids
    // given here. A failed ASSERT returns from this helper only; the calling test carries on and
    // fails at its own checks.
    static void note(const QString& id, const QString& type, const QString& tag = {}) {
        ContentBean b;
        b.id = b.uniqueId = id;
        b.userId = kUser;
        b.type = type;
        b.createTime = b.updateTime = 1000;
        if (!tag.isEmpty()) b.tags = {tag};
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, b.toDBJson()));
        if (!tag.isEmpty()) Utils::setTagTableList(id, kUser, {{{"name", tag}, {"action", 1}}});
    }
    // Writes the tag row directly, so a pane already shown has no row for it until rechPageTag()
    // runs. The pin and updateTime decide its place in the list; createTime simply follows
    // updateTime.
    static void tag(const QString& name, qint64 pinned = 0, qint64 updateTime = 100) {
        TagList t;
        t.name = name;
        t.userId = kUser;
        t.isPinned = pinned;
        t.createTime = t.updateTime = updateTime;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
    }
    // Gives null for a view without a row; callers that use the result at once rely on asking for
    // one of the fixed views.
    ItemMenu* viewRow(ElementEvent view) const {
        for (ItemMenu* row : pane->viewRows())
            if (row->view() == view) return row;
        return nullptr;
    }
    // Searches the current rows on each call, so tests ask again after a reload instead of holding
    // a pointer from before it.
    TagRow* tagRow(const QString& name) const {
        for (TagRow* row : pane->tagRows())
            if (row->tag().name == name) return row;
        return nullptr;
    }
    QStringList tagNames() const {
        QStringList out;
        for (TagRow* row : pane->tagRows()) out << row->tag().name;
        return out;
    }
    // Reading before the pending query ends would give the previous view's notes.
    QStringList listed() const {
        test::waitUntil([&] { return !content->isQueryPending(); });  // the view's page is read off the UI thread
        QStringList out;
        for (const ContentBean& n : content->noteList.value()) out << n.uniqueId;
        return out;
    }
    // Setting the time to the full duration applies the end value and stops the animation, so no
    // test waits out a slide.
    static void finish(QVariantAnimation* a) { a->setCurrentTime(a->duration()); }

    test::ScopedManualClock clock;
    ContentController* content = nullptr;
    std::unique_ptr<ContentLeft> pane;
    QStringList points;
};

// Three notes of three types give 3 in the all-notes row and 1 in each matching row; textAndImage
// counts under imageAndViodeBtn, and a view without notes shows 0 instead of an empty label.
TEST_F(ContentLeftTest, TheEightViewRowsShowTheirCountsAndFollowChanges) {
    note("t1", "text");
    note("f1", "file");
    note("i1", "textAndImage");
    showPane();
    ASSERT_NE(ServiceRegistry::find<ContentLeftController>(), nullptr) << "the pane registers its counters";
    QList<ElementEvent> order;
    for (ItemMenu* row : pane->viewRows()) order << row->view();
    EXPECT_EQ(order, ContentLeft::fixedViews());
    // Guards first() and last() below, which must not be called on an empty list.
    ASSERT_EQ(order.size(), 8);
    EXPECT_EQ(order.first(), ElementEvent::mainBtn);
    EXPECT_EQ(order.last(), ElementEvent::locationBtn);
    EXPECT_EQ(viewRow(ElementEvent::mainBtn)->countLabel()->text(), "3");
    EXPECT_EQ(viewRow(ElementEvent::textBtn)->countLabel()->text(), "1");
    EXPECT_EQ(viewRow(ElementEvent::imageAndViodeBtn)->countLabel()->text(), "1");
    EXPECT_EQ(viewRow(ElementEvent::locationBtn)->countLabel()->text(), "0");
    EXPECT_TRUE(viewRow(ElementEvent::mainBtn)->isSelected());

    // Nothing asks for a recount here: the insert alone has to move the file row from 1 to 2 and
    // the total from 3 to 4.
    note("f2", "file");
    settle();
    EXPECT_EQ(viewRow(ElementEvent::fileBtn)->countLabel()->text(), "2");
    EXPECT_EQ(viewRow(ElementEvent::mainBtn)->countLabel()->text(), "4");
}

// Counting every note of the user is left until the pane's window has shown
// its first frame; a pane built and not yet shown has not counted.
TEST_F(ContentLeftTest, TheFirstCountWaitsForThePaneToBeShown) {
    note("t1", "text");
    settle();  // the note's own change notice is not what this is about
    pane = std::make_unique<ContentLeft>();
    settle();
    auto* counters = ServiceRegistry::find<ContentLeftController>();
    ASSERT_NE(counters, nullptr);
    // The counters exist as soon as the pane is built, but the label still reads 0 although a note
    // is stored.
    EXPECT_EQ(counters->recountRuns(), 0);
    EXPECT_EQ(viewRow(ElementEvent::mainBtn)->countLabel()->text(), "0");
    pane->resize(ContentLeft::kWidth, 800);
    pane->show();
    settle();
    // Exactly one run: showing the pane and the events that follow must not each start a count of
    // their own.
    EXPECT_EQ(counters->recountRuns(), 1);
    EXPECT_EQ(viewRow(ElementEvent::mainBtn)->countLabel()->text(), "1");
}

TEST_F(ContentLeftTest, ATapOnAViewSwitchesTheListToIt) {
    note("t1", "text");
    note("f1", "file");
    showPane();
    // Listing both notes first makes the later drop from two to one proof that the tap filtered
    // the list.
    content->refreshPage();
    EXPECT_EQ(listed().size(), 2);
    QTest::mouseClick(viewRow(ElementEvent::fileBtn), Qt::LeftButton);
    EXPECT_EQ(content->currentView.value(), ElementEvent::fileBtn);
    EXPECT_EQ(content->title.value(), QStringLiteral("文件"));
    EXPECT_EQ(listed(), QStringList{"f1"});
    EXPECT_TRUE(viewRow(ElementEvent::fileBtn)->isSelected());
    EXPECT_FALSE(viewRow(ElementEvent::mainBtn)->isSelected());
    EXPECT_FALSE(points.isEmpty()) << "the view's usage event";
}

// A tap on a tag filters the list by it and highlights its row; the row
// stays highlighted when the tag list is reloaded (a pull, a pin) while the
// tag's notes are shown, and loses it once another view is chosen.
TEST_F(ContentLeftTest, ATapOnATagSwitchesTheListAndItsRowStaysHighlightedAcrossReloads) {
    note("w1", "text", "work");
    note("h1", "text", "home");
    tag("work");
    tag("home");
    showPane();
    content->rechPageTag();
    settle();
    ASSERT_NE(tagRow("work"), nullptr);
    const int before = points.size();
    // With no point given QTest clicks the widget's centre; this click lands near the left edge at
    // half the row's height.
    QTest::mouseClick(tagRow("work"), Qt::LeftButton, {}, QPoint(20, TagRow::kHeight / 2));
    EXPECT_GT(points.size(), before);
    EXPECT_EQ(content->currentView.value(), ElementEvent::tagListBtn);
    EXPECT_EQ(content->currentTag, "work");
    EXPECT_EQ(listed(), QStringList{"w1"});
    settle();
    EXPECT_TRUE(tagRow("work")->isHighlighted());
    EXPECT_FALSE(tagRow("home")->isHighlighted());

    content->rechPageTag();
    settle();
    EXPECT_TRUE(tagRow("work")->isHighlighted()) << "the reload must keep the shown tag's highlight";
    EXPECT_FALSE(tagRow("home")->isHighlighted());

    // Leaves the tag through the controller, not a click, so the highlight has to follow the
    // current view and not the last row tapped.
    content->itemCallBack(ElementEvent::mainBtn);
    settle();
    EXPECT_FALSE(tagRow("work")->isHighlighted());
}

// Pinned tags come first whatever their time, then the later update first: pinned (50), new (200),
// old (100). The nameless tag has the latest time, 300, so it would stand right after the pinned
// one if it were not skipped.
TEST_F(ContentLeftTest, TagRowsFollowTheListOrderAndSkipNamelessTags) {
    tag("old", 0, 100);
    tag("new", 0, 200);
    tag("pinned", 1, 50);
    tag("", 0, 300);
    showPane();
    content->rechPageTag();
    settle();
    EXPECT_EQ(tagNames(), (QStringList{"pinned", "new", "old"}));
    EXPECT_NE(tagRow("pinned")->pinIcon(), nullptr);
    EXPECT_EQ(tagRow("new")->pinIcon(), nullptr);
    // The first menu entry depends on the tag's pin state, so the two rows must offer opposite
    // actions.
    EXPECT_EQ(TagPaneActions::menuItems(tagRow("pinned")->tag()).first().label, QStringLiteral("取消置顶"));
    EXPECT_EQ(TagPaneActions::menuItems(tagRow("new")->tag()).first().label, QStringLiteral("置顶"));
    EXPECT_EQ(tagRow("new")->rowKey(), TagRow::rowKeyOf(tagRow("new")->tag()));

    // Hovering a row highlights it; leaving takes the highlight away.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The enter event is sent straight to the row, so the result does not depend on where the real
    // pointer is.
    QCoreApplication::sendEvent(tagRow("old"), &enter);
    EXPECT_TRUE(tagRow("old")->isHighlighted());
    EXPECT_EQ(pane->hoverTag.value()->name, "old");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tagRow("old"), &leave);
    EXPECT_FALSE(tagRow("old")->isHighlighted());
    EXPECT_FALSE(pane->hoverTag.value().has_value());
}

TEST_F(ContentLeftTest, ThePaneSlidesOnTheExpandEventAndKeepsTheTagListState) {
    showPane();
    EXPECT_EQ(pane->width(), ContentLeft::kWidth);
    // The tag list is closed before the slide, as open is its starting state and would prove
    // nothing about being kept.
    pane->toggleTagList();
    EXPECT_FALSE(pane->isExpanded());
    EXPECT_TRUE(pane->tagScroll()->isHidden());

    // The shown state flips at once; the width only follows with the animation, which is why it is
    // checked after finish().
    eventBus().emit(ContentLeft::kExpandEvent, false);
    EXPECT_FALSE(pane->isShowLeft());
    EXPECT_EQ(pane->slideAnimation()->duration(), ContentLeft::kSlideMs);
    finish(pane->slideAnimation());
    EXPECT_EQ(pane->width(), 0);
    eventBus().emit(ContentLeft::kExpandEvent, true);
    finish(pane->slideAnimation());
    EXPECT_EQ(pane->width(), ContentLeft::kWidth);
    EXPECT_FALSE(pane->isExpanded()) << "hiding and showing keeps the tag list closed";
    pane->toggleTagList();
    EXPECT_TRUE(pane->isExpanded());

    // A pane built while the stored key says hidden starts hidden.
    pane.reset();
    // Stored while no pane exists, so the next one meets it when built. showPane() resizes to
    // kWidth, and the hidden pane must still end up 0 wide.
    AppStorageUtil::put(ContentLeft::kExpandKey, false);
    showPane();
    EXPECT_FALSE(pane->isShowLeft());
    EXPECT_EQ(pane->width(), 0);
    EXPECT_TRUE(pane->isExpanded()) << "every new pane starts with the tag list open";
}

// The limit is computed from the section's real height, read from the layout, and never goes below
// 0 when the section is shorter than the heading allowance.
TEST_F(ContentLeftTest, TheTagListUsesTheSectionHeightLessItsHeading) {
    for (int i = 0; i < 40; ++i) tag(QStringLiteral("t%1").arg(i), 0, 100 + i);
    showPane();
    content->rechPageTag();
    settle();
    const int section = pane->tagScroll()->parentWidget()->height();
    EXPECT_EQ(pane->tagScroll()->maximumHeight(), qMax(0, section - ContentLeft::kTagHeaderAllowance));
    // Only the pane's height changes, with no tag reload, so the resize by itself has to update
    // the limit.
    pane->resize(ContentLeft::kWidth, 400);
    settle();
    const int smaller = pane->tagScroll()->parentWidget()->height();
    EXPECT_EQ(pane->tagScroll()->maximumHeight(), qMax(0, smaller - ContentLeft::kTagHeaderAllowance));
}

// With few tags the list still takes the section's height, less its
// heading, and shows no scroll bar; with many it scrolls within it.
TEST_F(ContentLeftTest, TheTagListFillsThePaneAndScrollsOnlyWhenItOverflows) {
    // The second tag has the later time, 101 against 100, so it is the top row whose y is checked
    // below.
    tag(QStringLiteral("工作"), 0, 100);
    tag(QStringLiteral("生活"), 0, 101);
    showPane();
    content->rechPageTag();
    settle();
    const int section = pane->tagScroll()->parentWidget()->height();
    ASSERT_GT(section, 300) << "the section takes what the rows above leave of 800";
    EXPECT_EQ(pane->tagScroll()->height(), section - ContentLeft::kTagHeaderAllowance);
    EXPECT_FALSE(pane->tagScroll()->verticalScrollBar()->isVisible());
    EXPECT_EQ(tagRow(QStringLiteral("生活"))->mapTo(pane->tagScroll(), QPoint(0, 0)).y(), 0) << "rows from the top";

    // The pane is not resized, so the section height measured above still holds for the 42 rows
    // now listed.
    for (int i = 0; i < 40; ++i) tag(QStringLiteral("t%1").arg(i), 0, 200 + i);
    content->rechPageTag();
    settle();
    EXPECT_EQ(pane->tagScroll()->height(), section - ContentLeft::kTagHeaderAllowance);
    EXPECT_TRUE(pane->tagScroll()->verticalScrollBar()->isVisible());
}

// The rename dialog calls back after the local rename and after the reply;
// the pane reloads its tags each time, and shows all notes when notes
// carried the tag.
TEST_F(ContentLeftTest, TheRenameCallbackReloadsAndShowsAllNotesWhenNotesCarriedTheTag) {
    tag("work");
    showPane();
    // Starts away from the all-notes view, so staying put and switching to it can be told apart.
    content->itemCallBack(ElementEvent::fileBtn);
    int reloads = 0;
    // Context object of the connection: the lambda is disconnected when it dies, which happens
    // before the counter it writes to goes away.
    QObject watch;
    // The signal carries other ids as well; only those with the reload id count as a tag reload.
    QObject::connect(content, &ContentController::rebuildRequested, &watch, [&](const QStringList& ids) {
        if (ids.contains(ContentController::kRefreshAllTagId)) ++reloads;
    });
    pane->actions()->onRenamed({});
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(content->currentView.value(), ElementEvent::fileBtn);
    ContentBean carried;
    carried.uniqueId = "w1";
    // The note is not stored anywhere: one entry in the list is enough to switch the view, while
    // the empty list above left it alone.
    pane->actions()->onRenamed({carried});
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(content->currentView.value(), ElementEvent::mainBtn);
}

}  // namespace
