/*
 * Checks the range of times taken from the service, which come in seconds and must still fit once
 * turned into milliseconds. It covers the time of a push, the times inside a pushed or pulled note
 * and the stored pull watermark. A value out of range must leave the stored data as it was.
 */
#include "sync_fixture.h"

#include "db/utils_db.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/utils_sync.h"
#include "utils/server_time.h"

namespace {

using test::SyncTest;

class ServerTimesTest : public SyncTest {};

// Times in whole seconds that could not be turned into milliseconds.
const QString kBeyond = QString::number(ServerTime::maxSeconds + 1);

TEST_F(ServerTimesTest, APushWhoseTimeCannotBeATimeIsRefused) {
    struct Case {
        QString message;
        bool handled;
    };
    // The limit itself is accepted on both sides, and one second beyond it is refused.
    const Case cases[] = {
        {QString::number(ServerTime::maxSeconds), true},
        {QString::number(-ServerTime::maxSeconds), true},
        {kBeyond, false},
        {QStringLiteral("-") + kBeyond, false},
        {QStringLiteral("9223372036854775807"), false},
        {QStringLiteral("99999999999999999999"), false},  // beyond 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        TearDown();
        SetUp();
        // Stamped as early as a time can be, so that any time in range is new to it.
        insertNote("n1", {{"update_time", -ServerTime::maxSeconds}});
        push("sync_update_status", QJsonObject{{"unique_id", "n1"}, {"status", 2}}, c.message);
        EXPECT_EQ(announced.size(), c.handled ? 1 : 0);
        // A refused push leaves the seeded status 1, so a time out of range also blocks the change
        // that came with it.
        EXPECT_EQ(noteRow("n1").value("status").toLongLong(), c.handled ? 2 : 1);
    }
}

TEST_F(ServerTimesTest, APushedOrPulledNoteWithATimeBeyondRangeIsRefused) {
    for (const char* key : {"create_time", "update_time"}) {
        SCOPED_TRACE(key);
        TearDown();
        SetUp();
        // The bad time comes once as text and once as a number far beyond 64 bits.
        for (const QJsonValue& bad : {QJsonValue(kBeyond), QJsonValue(1e300)}) {
            push("sync_insert_block", QJsonObject{{"unique_id", "n1"}, {"type", 1}, {QLatin1String(key), bad}});
            EXPECT_TRUE(noteRow("n1").isEmpty());
        }
        EXPECT_TRUE(announced.isEmpty());

        // When key is update_time, p2 names it twice; the later entry replaces the earlier one, so
        // the bad value counts.
        const ContentDataUtils::MergeResult merged = ContentDataUtils::saveBDNoteList(
            {QJsonObject{{"unique_id", "p1"}, {"update_time", "1700000000"}, {"create_time", "1690000000"}},
             QJsonObject{{"unique_id", "p2"}, {"update_time", "1700000000"}, {QLatin1String(key), kBeyond}}});
        // One bad note does not fail the batch: p1 is stored and p2 is counted as refused.
        EXPECT_TRUE(merged.committed);
        EXPECT_EQ(merged.inserted, 1);
        EXPECT_EQ(merged.refused, 1);
        EXPECT_FALSE(noteRow("p1").isEmpty());
        EXPECT_TRUE(noteRow("p2").isEmpty());
    }
}

TEST_F(ServerTimesTest, APulledWatermarkBeyondRangeKeepsTheStoredOne) {
    insertNote("n1");
    Utils::setNoteUpdateTime(QStringLiteral("1711334300"));
    // Neither this value nor the next, which does not even fit 64 bits, may replace the watermark
    // set first.
    Utils::setNoteUpdateTime(kBeyond);
    Utils::setNoteUpdateTime(QStringLiteral("99999999999999999999"));
    EXPECT_EQ(Utils::getLastUpdataTime(), 1711334300);
}

}  // namespace
