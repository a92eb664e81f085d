/*
 * Runs two offline replays against the fixture's channel, the first to put the parent on the
 * service and the second to send its follow-up record. The page loads its list once, between the
 * two, so the record's new state can reach it only through the event handler and not through a
 * second load.
 */
#include "beans/content_bean.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "outbound_fixture.h"
#include "pages/content/widget/content_controller.h"
#include "utils/event_bus.h"

#include <gtest/gtest.h>

namespace {

// What the notes page shows once the replay has sent a follow-up record:
// the record is drawn inside its parent's card, from the parent's list.
class ReplayedRecordPageTest : public test::OutboundTest {
protected:
    // Returns a copy, so a caller must look again after a replay to see a changed state. A record
    // listed at top level or under another parent gives nullopt.
    std::optional<ContentBean> listedRecord(const ContentController& page, const QString& parent,
                                            const QString& record) const {
        for (const ContentBean& n : page.noteList.value()) {
            if (n.uniqueId != parent) continue;
            for (const ContentBean& r : n.appendRecords)
                if (r.uniqueId == record) return r;
        }
        return std::nullopt;
    }
};

TEST_F(ReplayedRecordPageTest, AReplayedFollowUpRecordStopsWaitingWithoutAReload) {
    connectChannel();
    writeOfflineNote("parent");
    replay();
    ASSERT_EQ(noteUpload->stored("parent"), 1);
    writeOfflineNote("record");
    // Linked before the page loads, so two stored notes give one listed card.
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "record"}}, {{"parent_id", "parent"}}));

    ContentController page({}, nullptr, channel.get());
    page.getPagedNoteData();
    ASSERT_EQ(page.noteList.value().size(), 1);
    // Stops the test on an empty result, which the next line would dereference.
    ASSERT_TRUE(listedRecord(page, "parent", "record"));
    EXPECT_EQ(listedRecord(page, "parent", "record")->isUploadSuccess, UploadStatusType::notUpload);

    // The page takes the replay's announcement as it does from the bus.
    EventBus::instance().on("offdataUpdataSuccess", &owner,
                            [&](const QVariant& v) { page.offDataUpdateSuccess(v.toString()); });
    // Gathers ids across signals; the parent's is expected, since its card draws the record.
    QStringList rebuilt;
    QObject::connect(&page, &ContentController::rebuildRequested, &owner,
                     [&](const QStringList& ids) { rebuilt += ids; });
    replay();
    ASSERT_EQ(noteUpload->stored("record"), 1);
    EXPECT_EQ(listedRecord(page, "parent", "record")->isUploadSuccess, UploadStatusType::uploadSuccess);
    EXPECT_TRUE(rebuilt.contains("parent"));
    page.onClose();
}

}  // namespace
