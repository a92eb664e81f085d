/*
 * Checks that the note counters of ContentLeftController match the rows in the local database.
 * Rows are written straight through the database helpers, which announce the change from the event
 * loop; the controller answers with a recount that refreshes its observable counts. Tests
 * therefore write, let the loop run, then compare counts or the number of recounts. Between
 * beginPull and endPull, recounts follow the application clock instead, which a manual clock moves
 * by hand. Seeding before onInit needs no loop, because onInit counts at once.
 */
#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/page_controllers.h"
#include "support/manual_clock.h"
#include "support/stored_notes.h"
#include "support/test_env.h"
#include "sync_manager/content_data_utils.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Must equal the default of Seed::user, or seeded rows would belong to someone other than the
// signed-in user and count nowhere.
const QString kUser = QStringLiteral("u1");

class ContentLeftControllerTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        ASSERT_TRUE(test::signInWithNotes(root(), kUser));
    }
    // Controllers go first, while the registry, the sign-in and the data root they may use still
    // exist; the base class, set up first, is torn down last.
    void TearDown() override {
        PageControllers::removeAll();
        ServiceRegistry::clear();
        test::signOutOfNotes();
        test::DataRootTest::TearDown();
    }

    // Defaults describe a live top-level note of the signed-in user, so a seed names only what
    // differs. Status 2 puts a note in the recycle bin, and a non-empty parent makes it a
    // follow-up record.
    struct Seed {
        const char* id;
        const char* type;
        int status = 1;
        int collect = 0;
        int todo = 0;
        const char* parent = "";
        const char* user = "u1";
    };
    // A failed insert ends only this helper, not the calling test, which goes on with the row
    // absent.
    static void put(const Seed& s) {
        ContentBean b;
        b.id = b.uniqueId = QString::fromLatin1(s.id);
        b.userId = QString::fromLatin1(s.user);
        b.type = QString::fromLatin1(s.type);
        b.status = s.status;
        b.isCollect = s.collect;
        b.isTodo = s.todo;
        b.parentId = QString::fromLatin1(s.parent);
        b.createTime = b.updateTime = 1000;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, b.toDBJson()));
    }
    // Lets the posted announcements and recounts run.
    static void settle() {
        // Several passes, because handling an announcement can itself post the recount.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    static std::vector<int> counters(ContentLeftController& c) {
        return {c.allCount.value(),  c.collectCount.value(),    c.todoCount.value(), c.voiceCount.value(),
                c.fileCount.value(), c.imageVideoCount.value(), c.textCount.value(), c.locationCount.value()};
    }
};

TEST_F(ContentLeftControllerTest, EveryCounterStartsAtZeroWithoutNotes) {
    ContentLeftController c;
    c.onInit();
    EXPECT_EQ(counters(c), std::vector<int>(8, 0));
}

// Each view counts the user's live top-level notes of its kind; the recycle
// bin, follow-up records and other users' notes count nowhere.
TEST_F(ContentLeftControllerTest, EachViewCountsItsOwnNotesOnASeededDatabase) {
    // Of 15 rows, "bin", "rec" and "other" drop out, leaving 12 under all. Starred are t2, i1 and
    // f1 (3); to-do are t3 and i1 (2); image and video are i1, ti, v1 and tv (4). One note can
    // count in several views, as i1 does in three besides all.
    const Seed seeds[] = {
        {"t1", "text"},
        {"t2", "text", 1, 1, 0},           // starred text
        {"t3", "text", 1, 0, 1},           // to-do text
        {"i1", "image", 1, 1, 1},          // starred and to-do
        {"ti", "textAndImage"},            // image and video, not text
        {"v1", "video"},
        {"tv", "textAndVideo"},
        {"a1", "audio"},
        {"vo", "voice"},
        {"f1", "file", 1, 1, 0},
        {"l1", "location"},
        {"k1", "link"},                    // listed under all only
        {"bin", "text", 2, 1, 1},          // recycle bin
        {"rec", "text", 1, 1, 1, "t1"},    // a follow-up record of t1
        {"other", "file", 1, 1, 1, "", "u2"},
    };
    for (const Seed& s : seeds) put(s);

    ContentLeftController c;
    c.onInit();
    struct Row {
        const char* view;
        int count;
        Observable<int>* counter;
    };
    const Row rows[] = {
        {"all", 12, &c.allCount},        {"collect", 3, &c.collectCount}, {"todo", 2, &c.todoCount},
        {"voice", 2, &c.voiceCount},     {"file", 1, &c.fileCount},       {"image and video", 4, &c.imageVideoCount},
        {"text", 3, &c.textCount},       {"location", 1, &c.locationCount},
    };
    for (const Row& r : rows) EXPECT_EQ(r.counter->value(), r.count) << r.view;

    // The one statement agrees with the note list's own count of each view.
    ShorthandActionHelper::NoteListFilter collect;
    // "bin", "rec" and "other" are starred too, so a result of 3 shows that countNoteList leaves
    // them out without being asked.
    collect.isCollect = true;
    EXPECT_EQ(ShorthandActionHelper::instance().countNoteList(collect), 3);
    ShorthandActionHelper::NoteListFilter images;
    images.blockTypes = {"image", "video", "textAndImage", "textAndVideo"};
    EXPECT_EQ(ShorthandActionHelper::instance().countNoteList(images), 4);
}

TEST_F(ContentLeftControllerTest, ARowChangeRecountsOnTheNextTurnAndCloseStopsIt) {
    ContentLeftController c;
    c.onInit();
    put({"t1", "text"});
    EXPECT_EQ(c.allCount.value(), 0) << "the announcement comes from the event loop";
    settle();
    EXPECT_EQ(c.allCount.value(), 1);
    EXPECT_EQ(c.textCount.value(), 1);

    // The row stays in the table; only its status moves it out of the live counts.
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "t1"}}, {{"status", 2}}));
    settle();
    EXPECT_EQ(c.allCount.value(), 0);

    c.onClose();
    const int runs = c.recountRuns();
    put({"t2", "text"});
    settle();
    EXPECT_EQ(c.recountRuns(), runs);
    // "t2" is live in the database, so a count still at 0 is the stale value of a closed
    // controller.
    EXPECT_EQ(c.allCount.value(), 0);
}

// A pulled page of 299 notes is one transaction announced row by row: the
// counters follow it with one recount, not one per row.
TEST_F(ContentLeftControllerTest, APulledPageOf299NotesRecountsOnce) {
    ContentLeftController c;
    c.onInit();
    // Taken after onInit, so the initial count is not charged to the page.
    const int before = c.recountRuns();
    QList<QJsonObject> page;
    for (int i = 0; i < 299; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        // Indexes 0, 3, ... 297 get type "5", which is 100 notes counted as files; the other 199
        // count as text.
        page.append(QJsonObject{
            {"unique_id", id},
            {"content", QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"insert", "x #工作\n"}}})
                                              .toJson(QJsonDocument::Compact))},
            {"tags", QJsonArray{"工作"}},
            {"type", i % 3 == 0 ? "5" : "1"},
            {"status", "1"},
            {"create_time", QString::number(1700000000 + i)},
            {"update_time", QString::number(1700000000 + i)}});
    }
    int announcements = 0;
    QObject counting;
    eventBus().on(QStringLiteral("dbDataChange"), &counting, [&](const QVariant&) { ++announcements; });
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(page).committed);
    settle();
    // Only a minimum, so further announcements from the same save do no harm; the recount below
    // must be exactly one.
    EXPECT_GE(announcements, 299);
    EXPECT_EQ(c.recountRuns() - before, 1);
    EXPECT_EQ(c.allCount.value(), 299);
    EXPECT_EQ(c.fileCount.value(), 100);
    EXPECT_EQ(c.textCount.value(), 199);
}

// A pull of many pages is held to a recount every two seconds of the
// application clock and one at its end; an end with nothing changed, or
// without a start, recounts nothing.
TEST_F(ContentLeftControllerTest, APullOfManyPagesRecountsEveryTwoSecondsAndAtItsEnd) {
    // Declared before the controller, so it is in place when the controller starts and outlives
    // it.
    test::ScopedManualClock clock;
    ContentLeftController c;
    c.onInit();
    const int start = c.recountRuns();
    c.endPull();
    settle();
    EXPECT_EQ(c.recountRuns(), start) << "an end without a start";

    c.beginPull();
    c.endPull();
    settle();
    EXPECT_EQ(c.recountRuns(), start) << "a pull that changed nothing";

    c.beginPull();
    // Each put followed by settle stands for one page of the pull.
    put({"a1", "text"});
    settle();
    put({"a2", "text"});
    settle();
    EXPECT_EQ(c.recountRuns(), start) << "no recount a page";
    EXPECT_EQ(c.allCount.value(), 0);
    // No settle follows: advancing the clock runs the due recount itself, and that one recount
    // takes in both pages.
    clock.clock.advance(ContentLeftController::kPullRecountMs);
    EXPECT_EQ(c.recountRuns(), start + 1);
    EXPECT_EQ(c.allCount.value(), 2) << "the counters follow a long pull";
    put({"a3", "text"});
    settle();
    // "a3" came after the timed recount, so the end still has a change to count.
    c.endPull();
    settle();
    EXPECT_EQ(c.recountRuns(), start + 2);
    EXPECT_EQ(c.allCount.value(), 3);
    clock.clock.advance(ContentLeftController::kPullRecountMs);
    EXPECT_EQ(c.recountRuns(), start + 2) << "the pull's timer found nothing left";

    put({"a4", "text"});
    settle();
    EXPECT_EQ(c.recountRuns(), start + 3) << "after the pull, the next turn again";
}

TEST_F(ContentLeftControllerTest, RegisteredOnceAndRemovedWithThePageControllers) {
    put({"t1", "text"});
    // Not read again after the second registration, which may replace this instance.
    ContentLeftController* first = ContentLeftController::registerInstance();
    EXPECT_EQ(ServiceRegistry::find<ContentLeftController>(), first);
    EXPECT_EQ(first->allCount.value(), 1) << "registering counts at once";
    ContentLeftController* second = ContentLeftController::registerInstance();
    EXPECT_EQ(ServiceRegistry::find<ContentLeftController>(), second);
    PageControllers::removeAll();
    EXPECT_EQ(ServiceRegistry::find<ContentLeftController>(), nullptr);
    // No subscription outlives the removed controllers.
    put({"t2", "text"});
    // Nothing is compared here: a subscription left behind would call into a destroyed controller
    // while these events run.
    settle();
}

}  // namespace
