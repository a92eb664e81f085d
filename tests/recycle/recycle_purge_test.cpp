// Opening the bin purges what is older than 30 days (by the manual clock),
// with every row that belongs to the note, one transaction per note.
#include "recycle_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using RecyclePurgeTest = RecycleTest;

// Each case is a note with a status and an age, and kept tells whether its row survives opening
// while listed tells whether the bin shows it. The limit is strict: bin-30 stays and bin-31 goes.
// Past the limit, the odd statuses -1, 0 and 7 go as well, while status 1 stays even at 400 days.
// Surviving does not mean being shown: gone-29 is still stored but, not having status 2, is absent
// from the list.
TEST_F(RecyclePurgeTest, OpeningPurgesEveryStatusButLivePastThirtyDays) {
    struct Case {
        const char* id;
        qint64 status;
        double ageDays;
        bool kept;
        bool listed;
    };
    const Case cases[] = {
        {"bin-29", 2, 29, true, true},         {"bin-31", 2, 31, false, false},
        {"bin-30", 2, 30, true, true},
        {"gone-31", -1, 31, false, false},     {"other-31", 0, 31, false, false},
        {"odd-31", 7, 31, false, false},       {"live-31", 1, 31, true, false},
        {"live-400", 1, 400, true, false},     {"gone-29", -1, 29, true, false},
    };
    for (const Case& c : cases) storeNote(QString::fromLatin1(c.id), c.status, c.ageDays);

    open();
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        // No side rows are stored here, so just the first count, the note's own row, is compared.
        EXPECT_EQ(rowsOf(id).first(), c.kept ? 1 : 0) << c.id;
        EXPECT_EQ(listedKeys().contains(id), c.listed) << c.id;
    }
    EXPECT_EQ(statusRequests(), 0) << "the purge is local only";
}

// A binned note whose change has not reached the service stays, whatever
// its age (a failed send sets its time to 0): the service keeps it as it
// last took it, live perhaps, and only this device can still send it.
TEST_F(RecyclePurgeTest, ABinnedNoteWithAChangeStillToSendIsNeverPurged) {
    // The cases differ solely in upload state and pending change, so one of these two must decide
    // between purging and keeping.
    struct Case {
        const char* id;
        UploadStatusType upload;
        BlockActiveType pending;
        bool kept;
    };
    const Case cases[] = {
        {"in-step", UploadStatusType::uploadSuccess, BlockActiveType::unthing, false},
        {"synced", UploadStatusType::syncSuccess, BlockActiveType::unthing, false},
        {"first-upload-failed", UploadStatusType::uploadFail, BlockActiveType::add, true},
        {"never-sent", UploadStatusType::notUpload, BlockActiveType::add, true},
        {"edit-failed", UploadStatusType::uploadFail, BlockActiveType::edit, true},
        {"edit-waiting", UploadStatusType::notUpload, BlockActiveType::edit, true},
        {"being-sent", UploadStatusType::uploading, BlockActiveType::edit, true},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        storeNote(id, 2, 31);
        // The time goes to 0 after storeNote set it to 31 days ago, which puts each note far past
        // the limit. Whatever survives does so because of its unsent change, not its age.
        ASSERT_TRUE(DBActionHelper::updateByFields(
            DbTables::noteList, {{"unique_id", id}},
            {{"isUploadSuccess", int(c.upload)}, {"noteStatus", int(c.pending)}, {"update_time", 0}}));
    }
    open();
    for (const Case& c : cases) EXPECT_EQ(rowsOf(QString::fromLatin1(c.id)).first(), c.kept ? 1 : 0) << c.id;
}

TEST_F(RecyclePurgeTest, ANoteListedAt29DaysIsPurgedAtTheNextOpeningTwoDaysLater) {
    storeNote(QStringLiteral("n"), 2, 29);
    open();
    EXPECT_EQ(listedKeys(), QStringList{"n"});
    // The purge belongs to opening the page, so the first page is closed before the clock moves
    // and the second open() starts anew.
    list.reset();

    // kDay is in seconds and the clock advances in milliseconds, hence the factor 1000. The note
    // is then 29 + 2 = 31 days old, one past the limit.
    clock->clock.advance(2 * kDay * 1000);
    open();
    EXPECT_TRUE(listedKeys().isEmpty());
    EXPECT_TRUE(list->showsEmptyView());
    EXPECT_EQ(rowsOf(QStringLiteral("n")).first(), 0);
}

// A follow-up record shares its parent's fate. old-r1 is live and brand new, so by its own status
// and age it would stay, yet it goes with old. kept-r stays with a parent just 3 days in the bin.
TEST_F(RecyclePurgeTest, PurgeTakesTheFollowUpRecordsFileRowsTagLinksAndQuotes) {
    storeNote(QStringLiteral("old"), 2, 31);
    storeNote(QStringLiteral("old-r1"), 1, 0, QStringLiteral("old"));
    storeNote(QStringLiteral("old-r2"), 2, 40, QStringLiteral("old"));
    storeNote(QStringLiteral("kept"), 2, 3);
    storeNote(QStringLiteral("kept-r"), 1, 0, QStringLiteral("kept"));
    // With side rows stored, rowsOf gives four counts, the note's row first, so {1, 1, 1, 1} is a
    // whole note and {0, 0, 0, 0} one with nothing left behind.
    for (const char* id : {"old", "old-r1", "old-r2", "kept", "kept-r"}) storeSideRows(QString::fromLatin1(id));

    open();
    for (const char* id : {"old", "old-r1", "old-r2"})
        EXPECT_EQ(rowsOf(QString::fromLatin1(id)), (QList<qint64>{0, 0, 0, 0})) << id;
    for (const char* id : {"kept", "kept-r"})
        EXPECT_EQ(rowsOf(QString::fromLatin1(id)), (QList<qint64>{1, 1, 1, 1})) << id;
}

// The trigger aborts the delete of stuck's quote, so that note's transaction must undo its earlier
// deletes too. free has no such obstacle and shows that one failed note does not end the purge for
// the rest.
TEST_F(RecyclePurgeTest, ANoteWhoseRemovalFailsStaysWholeAndTheOthersStillGo) {
    storeNote(QStringLiteral("stuck"), 2, 31);
    storeNote(QStringLiteral("free"), 2, 31);
    for (const char* id : {"stuck", "free"}) storeSideRows(QString::fromLatin1(id));
    // The quote is removed after the file row and tag link: failing there
    // shows whether those earlier deletes were rolled back with it.
    ASSERT_TRUE(DBManager::instance().executeSql(
        QStringLiteral("CREATE TRIGGER keep_stuck BEFORE DELETE ON TABLE_NOTE_QUOTE WHEN OLD.unique_id = 'stuck' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    open();
    EXPECT_EQ(rowsOf(QStringLiteral("stuck")), (QList<qint64>{1, 1, 1, 1}));
    EXPECT_EQ(rowsOf(QStringLiteral("free")), (QList<qint64>{0, 0, 0, 0}));
    // stuck still has all its rows but is past the limit, so the list leaves it out even though
    // its removal failed.
    EXPECT_TRUE(listedKeys().isEmpty());
}

TEST_F(RecyclePurgeTest, AnotherUsersOldNotesAreLeftAlone) {
    storeNote(QStringLiteral("mine"), 2, 31);
    // An update_time of 1 makes this binned note far older than the limit, so its userId alone can
    // spare it. The note mine proves that the purge did run.
    ASSERT_TRUE(DBManager::instance().executeSql(
        QStringLiteral("INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, status, update_time, parent_id) "
                       "VALUES ('theirs', 'theirs', 'user-2', 2, 1, '')")));
    open();
    EXPECT_EQ(rowsOf(QStringLiteral("mine")).first(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("theirs")).first(), 1);
}

}  // namespace
}  // namespace test
