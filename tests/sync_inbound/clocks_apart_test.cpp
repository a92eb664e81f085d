#include "sync_fixture.h"

#include "support/manual_clock.h"

#include "offline/offline_edit.h"
#include "socket/send_response_model.h"
#include "sync_manager/content_data_utils.h"
#include "utils/clock.h"

#include <QJsonDocument>
#include <optional>

namespace {

using test::SyncTest;

// This device's clock runs minutes apart from the service's, or jumps. Every
// stamp the client compares with the service's is in the service's time, as
// the service's own stamps taught it (a push's time): a change here is
// ordered among the other device's forms by when it was made, not by how far
// this clock is off.
class ClocksApartTest : public SyncTest {
public:
    static constexpr qint64 kService = 1'700'000'000;  // the service's time when the test starts

    enum class Way { pushed, pulled };

    // Sets this device's clock `skew` seconds off the service's and lets a
    // push of another note tell the service's time.
    void clockOff(qint64 skew) {
        clock.clock.forgetServiceTime();
        clock.clock.setNow((kService + skew) * 1000);
        insertNote("other");
        push("sync_update_collect", QJsonObject{{"unique_id", "other"}, {"is_collect", 1}}, QString::number(kService));
        ASSERT_EQ(noteRow("other").value("is_collect").toInt(), 1);
    }

    // Both clocks move on together.
    void later(qint64 seconds) { clock.clock.advance(seconds * 1000); }

    // Our edit of n1, sent (uploading, edit) and answered 200 with no time,
    // as the service answers an "update_content".
    void ourEditAccepted() {
        const db::Row row = noteRow("n1");
        ASSERT_FALSE(row.isEmpty());
        SendResponseModel reply;
        reply.code = 200;
        ASSERT_TRUE(OfflineEdit::storeAccepted(row, {}, OfflineEdit::replyTime(reply)));
        ASSERT_EQ(noteRow("n1").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
    }
    void ourEditSent() {
        insertNote("n1", {{"isUploadSuccess", int(UploadStatusType::uploading)},
                          {"noteStatus", int(BlockActiveType::edit)},
                          {"update_time", Clock::instance().serviceSeconds()},
                          {"content", text("ours")}});
    }

    // The other device's form of n1, stamped by the service at `time`.
    void theirForm(Way way, qint64 time) {
        const QString content = text("theirs");
        if (way == Way::pulled) {
            const QJsonObject note{{"unique_id", "n1"},      {"content", content},           {"type", "1"},
                                   {"status", 1},            {"create_time", "1690000000"},
                                   {"update_time", QString::number(time)}};
            ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{note}).committed);
            return;
        }
        push("sync_update_content",
             QJsonObject{{"unique_id", "n1"}, {"type", 1}, {"content", QJsonDocument::fromJson(content.toUtf8()).array()}},
             QString::number(time));
    }
    bool holdsTheirs() { return noteRow("n1").value("content").toString().contains("theirs"); }

    static QString text(const QString& t) {
        return QString::fromUtf8(QJsonDocument(textContent(t)).toJson(QJsonDocument::Compact));
    }
};

// Our edit is answered; the other device's edit reached the service after
// it (its form replaces ours here), or before it (ours stays): however far
// this device's clock is off, the answer stamps the row in the service's
// time.
TEST_F(ClocksApartTest, AnAnsweredEditIsOrderedByTheServicesTimeWhateverThisClockSays) {
    struct Case {
        const char* name;
        qint64 skew;       // this clock ahead (+) or behind (-) the service's
        Way way;
        qint64 theirTime;  // the other device's form, after (+) or before (-) our answer's time
        bool replaced;
    };
    const Case cases[] = {
        {"ahead, a later form pushed", 180, Way::pushed, 40, true},
        {"ahead, a later form pulled", 180, Way::pulled, 40, true},
        {"ahead, an earlier form pulled", 180, Way::pulled, -30, false},
        {"behind, a later form pushed", -180, Way::pushed, 40, true},
        {"behind, a later form pulled", -180, Way::pulled, 40, true},
        {"behind, an earlier form pulled", -180, Way::pulled, -30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        Clock::setInstance(&clock.clock);  // TearDown uninstalls it
        SetUp();
        clockOff(c.skew);
        later(60);
        ourEditSent();
        ourEditAccepted();
        EXPECT_EQ(noteRow("n1").value("update_time").toLongLong(), kService + 60);
        later(40);
        theirForm(c.way, kService + 60 + c.theirTime);
        EXPECT_EQ(holdsTheirs(), c.replaced);
    }
}

// This device's clock jumps minutes ahead between our edit and its answer,
// with no word from the service in between: the answer's stamp may be off
// by the jump, but a form the service pushes after it is still newer.
TEST_F(ClocksApartTest, AClockJumpBetweenAnEditAndItsAnswerLetsTheNextPushedFormIn) {
    for (const qint64 skew : {0, 180, -180}) {
        SCOPED_TRACE(skew);
        TearDown();
        Clock::setInstance(&clock.clock);  // TearDown uninstalls it
        SetUp();
        clockOff(skew);
        ourEditSent();
        later(150);  // the jump: only this clock moves
        ourEditAccepted();
        theirForm(Way::pushed, kService + 10);
        EXPECT_TRUE(holdsTheirs());
        EXPECT_EQ(noteRow("n1").value("update_time").toLongLong(), kService + 10);
        // Once the service's time is known again, a pull of the same form changes nothing.
        theirForm(Way::pulled, kService + 10);
        EXPECT_TRUE(holdsTheirs());
    }
}

// Between the push that taught the service's time and our edit, this
// device's wall clock jumps (either way), or the client starts again: with
// no word from the service since, the edit is still stamped in the
// service's time, so the other device's form made after it (pulled) replaces
// it and one made before it does not.
TEST_F(ClocksApartTest, AnEditAfterAJumpOrARestartIsStampedInTheServicesTime) {
    struct Case {
        const char* name;
        qint64 skew;       // this clock ahead (+) or behind (-) the service's
        qint64 jump;       // this wall clock alone jumps by so many seconds; 0: the client starts again
        qint64 theirTime;  // the other device's form, after (+) or before (-) our answer's time
        bool replaced;
    };
    const Case cases[] = {
        {"ahead, jumps ahead, a later form", 180, 150, 40, true},
        {"ahead, jumps back, an earlier form", 180, -150, -30, false},
        {"behind, jumps ahead, a later form", -180, 150, 40, true},
        {"behind, jumps back, an earlier form", -180, -150, -30, false},
        {"ahead, started again, a later form", 180, 0, 40, true},
        {"behind, started again, an earlier form", -180, 0, -30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        Clock::setInstance(&clock.clock);  // TearDown uninstalls it
        SetUp();
        clockOff(c.skew);
        later(60);
        // A start again is a new process: a clock that learnt nothing yet.
        std::optional<test::ScopedManualClock> restarted;
        if (c.jump != 0) {
            clock.clock.jump(c.jump * 1000);
        } else {
            restartStorage();
            restarted.emplace(clock.clock.nowMs());
        }
        ourEditSent();
        ourEditAccepted();
        EXPECT_EQ(noteRow("n1").value("update_time").toLongLong(), kService + 60);
        (restarted ? restarted->clock : clock.clock).advance(40'000);
        theirForm(Way::pulled, kService + 60 + c.theirTime);
        EXPECT_EQ(holdsTheirs(), c.replaced);
    }
}

}  // namespace

// Only a note's or a tag's push stamps rows with its time, and only those
// tell the service's time: a relayed result's message may be anything.
TEST_F(ClocksApartTest, OnlyANotesOrATagsPushTellsTheServicesTime) {
    clock.clock.setNow((kService + 180) * 1000);
    push("asr_result", QJsonObject{{"text", "words"}}, QStringLiteral("100"), QStringLiteral("asr_1"));
    push("sync_relates", QJsonObject{{"relates", QJsonArray{}}}, QString::number(kService), QStringLiteral("rel_1"));
    EXPECT_EQ(Clock::instance().serviceSeconds(), kService + 180);
    insertNote("other");
    push("sync_update_collect", QJsonObject{{"unique_id", "other"}, {"is_collect", 1}}, QString::number(kService));
    EXPECT_EQ(Clock::instance().serviceSeconds(), kService);
}
