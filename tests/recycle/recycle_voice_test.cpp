// Voice notes in the bin play through the page's own player.
#include "recycle_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/service_registry.h"

#include <gtest/gtest.h>

namespace test {
namespace {

// Opens the bin on two stored voice notes, v1 and v2, each 3 seconds long. The tests drive
// playVoice and read back played, where the player's calls appear in order as "url:..." or "stop".
class RecycleVoiceTest : public RecycleTest {
protected:
    void SetUp() override {
        RecycleTest::SetUp();
        for (int n : {1, 2}) storeVoice(n);
        open();
        ASSERT_EQ(bin().notes().size(), 2);
    }
    void storeVoice(int n) {
        ContentBean note;
        note.id = note.uniqueId = QStringLiteral("v%1").arg(n);
        note.userId = QString::fromLatin1(kUserId);
        note.type = QStringLiteral("voice");
        note.status = 2;
        // One day in the bin is well inside the 30-day limit, so opening lists the notes instead
        // of purging them.
        note.createTime = note.updateTime = now() - kDay;
        Media m;
        m.id = QStringLiteral("f%1").arg(n);
        m.url = m.path = QStringLiteral("http://store.test/v%1.wav").arg(n);
        m.duration = 3;
        note.attachment = {m};
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, note.toDBJson()));
    }
    // Reads the controller's current list at each call, so isPlaying is as of now. An unknown key
    // gives a default note.
    ContentBean listed(const QString& key) const {
        for (const ContentBean& note : bin().notes())
            if (RecycleContentController::keyOf(note) == key) return note;
        return {};
    }
    // Moves in steps of one second, not one jump, so the countdown passes through each value.
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i) clock->clock.advance(1000);
    }
};

TEST_F(RecycleVoiceTest, PlayingCountsDownAndStopsAtTheEnd) {
    bin().playVoice(listed("v1"), 3);
    EXPECT_EQ(played, QStringList{"url:http://store.test/v1.wav"});
    EXPECT_TRUE(listed("v1").isPlaying);
    EXPECT_EQ(bin().countdownLabel.value(), QStringLiteral("00:03"));
    tick(1);
    EXPECT_EQ(bin().countdownLabel.value(), QStringLiteral("00:02"));
    tick(2);
    EXPECT_EQ(played.last(), QStringLiteral("stop"));
    EXPECT_FALSE(listed("v1").isPlaying);
    // 1 + 2 seconds used up the 3-second duration; a countdown still running would add a second
    // stop here.
    tick(3);
    EXPECT_EQ(played.count(QStringLiteral("stop")), 1) << "the countdown ended with the playback";
}

TEST_F(RecycleVoiceTest, ASecondTapStopsAndAnotherNoteTakesOver) {
    bin().playVoice(listed("v1"), 3);
    bin().playVoice(listed("v1"), 3);
    EXPECT_EQ(played, (QStringList{"url:http://store.test/v1.wav", "stop"}));
    EXPECT_FALSE(listed("v1").isPlaying);
    EXPECT_EQ(bin().countdownLabel.value(), RecycleContentController::kIdle);

    bin().playVoice(listed("v1"), 3);
    bin().playVoice(listed("v2"), 3);
    // mid(2) skips the first play and stop. v1 must be stopped before v2's address is handed to
    // the player.
    EXPECT_EQ(played.mid(2), (QStringList{"url:http://store.test/v1.wav", "stop", "url:http://store.test/v2.wav"}));
    EXPECT_FALSE(listed("v1").isPlaying);
    EXPECT_TRUE(listed("v2").isPlaying);
}

TEST_F(RecycleVoiceTest, ClosingTheListStopsThePlayer) {
    bin().playVoice(listed("v2"), 3);
    list.reset();
    EXPECT_EQ(played.last(), QStringLiteral("stop"));
    EXPECT_EQ(ServiceRegistry::find<RecycleContentController>(), nullptr);
    // Five seconds outlast the 3-second note, so a countdown that survived the page would show up
    // as another stop.
    tick(5);
    EXPECT_EQ(played.count(QStringLiteral("stop")), 1);
}

}  // namespace
}  // namespace test
