// The related notes' controllers: the request, the 10 s wait for the pushed
// ids, loading and ordering them, hiding notes of the same tag and the count.
#include "relates_fixture.h"

#include "pages/content_type_page/related_page/widget/relate_content_left_controller.h"
#include "utils/event_bus.h"
#include "web_socket_data/push_relay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using test::RelatesTest;

// Holds a source note tagged work and the controller that looks up its related notes. A test
// usually asks and has the request accepted, then pushes ids and checks the result; rebuilds
// counts the controller's events along the way.
class RelateRightTest : public RelatesTest {
protected:
    void SetUp() override {
        RelatesTest::SetUp();
        source = insertNote("src", "项目计划", {"work"});
        right = makeRight();
        right->setFirstNoteId(source.uniqueId);
        eventBus().on(RelateContentRightController::eventName, &owner, [this](const QVariant&) { ++rebuilds; });
    }
    void TearDown() override {
        // The controller goes first, while the fixture it was made from is still up.
        right.reset();
        RelatesTest::TearDown();
    }
    // Asks for the source's related notes and lets the server take the request.
    void askAndAccept() {
        // Two steps, because the wait for pushed ids starts with the accepted reply and not with
        // sending. Tests about refusal or about the time before the reply call the steps
        // themselves.
        right->fetchRelateContentRight(source);
        accept();
    }
    // relateList also holds entries that are hidden, so what the user would see has to be filtered
    // through isShown, in list order.
    QStringList shown() const {
        QStringList out;
        for (const ContentBean& n : right->relateList)
            if (right->isShown(n)) out << n.uniqueId;
        return out;
    }

    ContentBean source;
    std::unique_ptr<RelateContentRightController> right;
    int rebuilds = 0;
};

TEST_F(RelateRightTest, TheRequestNamesTheNoteAndItsTextInTheServersKeyOrder) {
    right->fetchRelateContentRight(source);
    ASSERT_EQ(sent.size(), 1);
    const SendRequestModel& r = sent[0].request;
    EXPECT_EQ(r.event, "get_relates");
    EXPECT_TRUE(r.requestId.startsWith("src_relate_")) << r.requestId.toStdString();
    EXPECT_TRUE(r.requestId.endsWith('0'));
    // The order is checked on the raw text: QJsonObject sorts its keys, so after parsing, message
    // would come before unique_id whatever was sent.
    EXPECT_TRUE(r.request.startsWith("{\"unique_id\":\"src\",\"message\":")) << r.request.toStdString();
    const QJsonObject request = QJsonDocument::fromJson(r.request.toUtf8()).object();
    EXPECT_TRUE(request.value("message").toString().contains("项目计划"));
    EXPECT_TRUE(request.value("message").toString().contains("#work"));
    EXPECT_FALSE(PushRelay::isAwaited(SyncEventType::syncRelates, r.requestId)) << "not before the server took it";
}

// Creation times rise from a to c, so sorting by time gives a, b, c or its reverse. The pushed b,
// c, a matches neither and can come from the push alone.
TEST_F(RelateRightTest, ThePushedOrderWinsOverTheDatabaseOrder) {
    insertNote("a", "项目 A", {}, {{"create_time", "1690000001"}});
    insertNote("b", "项目 B", {}, {{"create_time", "1690000002"}});
    insertNote("c", "项目 C", {}, {{"create_time", "1690000003"}});
    askAndAccept();
    ASSERT_TRUE(pushIds({"b", "c", "a"}));
    EXPECT_EQ(idsOf(right->relateList), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(right->getNoteListLength(), 3);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(PushRelay::isAwaited(SyncEventType::syncRelates, sent[0].request.requestId)) << "one result per request";
}

// Four ids are pushed and one remains: binned has status 2, foreign belongs to u2, and nowhere has
// no row. The count follows the loaded notes, not the number of ids pushed.
TEST_F(RelateRightTest, RecycledForeignAndUnknownIdsAreLeftOutAndNotCounted) {
    insertNote("live", "项目 live");
    insertNote("binned", "项目 binned", {}, {{"status", 2}});
    insertNote("foreign", "项目 foreign", {}, {{"userId", "u2"}});
    askAndAccept();
    ASSERT_TRUE(pushIds({"binned", "nowhere", "live", "foreign"}));
    EXPECT_EQ(idsOf(right->relateList), QStringList{"live"});
    EXPECT_EQ(right->getNoteListLength(), 1);
}

TEST_F(RelateRightTest, APushWithinTenSecondsOfTheReplyIsShownOneAfterIsIgnored) {
    insertNote("a", "项目 A");
    struct Case {
        qint64 afterMs;
        bool shown;
    };
    // The two times lie one second either side of the 10-second limit.
    for (const Case c : {Case{9'000, true}, Case{11'000, false}}) {
        SCOPED_TRACE(c.afterMs);
        // The first round ends with a in the list and the second expects it empty, so each round
        // begins by asking with an empty id.
        right->fetchRelateContentRightById({});
        askAndAccept();
        clock->clock.advance(c.afterMs);
        EXPECT_EQ(pushIds({"a"}), c.shown) << "relayed only while awaited";
        EXPECT_EQ(idsOf(right->relateList), c.shown ? QStringList{"a"} : QStringList{});
        // The wait is over in both rounds, ended by the result in the first and by the timeout in
        // the second.
        EXPECT_TRUE(right->awaitedRequestId().isEmpty());
    }
}

TEST_F(RelateRightTest, ARefusedRequestIsNeverAwaited) {
    insertNote("a", "项目 A");
    // Code 200 with empty content counts as a refusal too, just like an error code or a negative
    // one.
    for (const auto& [code, content] : QList<std::pair<int, QString>>{{500, "x"}, {200, ""}, {-1, ""}, {-2, ""}}) {
        SCOPED_TRACE(code);
        right->fetchRelateContentRight(source);
        accept(code, content);
        EXPECT_TRUE(right->awaitedRequestId().isEmpty());
        EXPECT_FALSE(pushIds({"a"}));
        EXPECT_TRUE(right->relateList.isEmpty());
    }
}

// An id is matched against the awaited request before anything is delivered. One wrong id equals
// the name of an event that has a listener, the other merely has the form of a real request id;
// neither may reach a listener or use up the wait.
TEST_F(RelateRightTest, APushUnderAnIdNobodyAwaitsIsDropped) {
    insertNote("a", "项目 A");
    askAndAccept();
    QStringList heard;
    // Even when someone listens under the name the server chose.
    eventBus().on("tokenInvalid", &owner, [&](const QVariant&) { heard << "tokenInvalid"; });
    EXPECT_FALSE(pushIds({"a"}, "tokenInvalid"));
    EXPECT_FALSE(pushIds({"a"}, "src_relate_1_0"));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(right->relateList.isEmpty());
    EXPECT_FALSE(right->awaitedRequestId().isEmpty()) << "the real result is still awaited";
    EXPECT_TRUE(pushIds({"a"}));
    EXPECT_EQ(idsOf(right->relateList), QStringList{"a"});
}

TEST_F(RelateRightTest, AResultThatIsNotAListOfTextsIsIgnoredAndTheWaitGoesOn) {
    insertNote("a", "项目 A");
    askAndAccept();
    const QString id = sent[0].request.requestId;
    // relay returns true because the request is awaited, though the controller then rejects the
    // value. A map and a list of numbers both leave the wait open, so the proper list that follows
    // is still taken.
    EXPECT_TRUE(PushRelay::relay(SyncEventType::syncRelates, id, QVariantMap{{"a", 1}}));
    EXPECT_TRUE(PushRelay::relay(SyncEventType::syncRelates, id, QVariantList{1, 2}));
    EXPECT_TRUE(right->relateList.isEmpty());
    EXPECT_TRUE(pushIds({"a"}));
    EXPECT_EQ(idsOf(right->relateList), QStringList{"a"});
}

TEST_F(RelateRightTest, ANewQuestionEndsTheWaitOfTheOldOne) {
    insertNote("a", "项目 A");
    askAndAccept();
    const QString first = sent[0].request.requestId;
    clock->clock.advance(1);
    // The new request has not been accepted yet, so asking alone is enough to end the old wait. A
    // late answer to the first question therefore cannot appear under the second note.
    right->fetchRelateContentRight(insertNote("other", "别的"));
    EXPECT_FALSE(PushRelay::isAwaited(SyncEventType::syncRelates, first));
    EXPECT_FALSE(pushIds({"a"}, first));
    EXPECT_TRUE(right->relateList.isEmpty());
}

// The source may be among the pushed ids. It keeps its place in relateList but isShown leaves it
// out, so three entries give a count of 2.
TEST_F(RelateRightTest, TheCountCountsTheShownEntriesNotTheSourceItself) {
    insertNote("a", "项目 A");
    insertNote("b", "项目 B");
    askAndAccept();
    ASSERT_TRUE(pushIds({"a", "src", "b"}));
    EXPECT_EQ(idsOf(right->relateList), (QStringList{"a", "src", "b"}));
    EXPECT_EQ(shown(), (QStringList{"a", "b"}));
    EXPECT_EQ(right->getNoteListLength(), 2);
}

// The source carries work, so sharing that one tag hides both even though it also has home. Hiding
// filters without dropping entries, which is how turning it off brings back all three in the
// pushed order.
TEST_F(RelateRightTest, HidingSameTagNotesHidesThemAndTurningItOffRestoresThem) {
    insertNote("work", "项目", {"work"});
    insertNote("home", "项目", {"home"});
    insertNote("both", "项目", {"home", "work"});
    askAndAccept();
    ASSERT_TRUE(pushIds({"work", "home", "both"}));
    ASSERT_EQ(right->getNoteListLength(), 3);

    right->isHideSameTagChange();
    EXPECT_TRUE(right->isHideSameTag.value());
    EXPECT_EQ(shown(), QStringList{"home"});
    EXPECT_EQ(right->getNoteListLength(), 1);
    right->isHideSameTagChange();
    EXPECT_FALSE(right->isHideSameTag.value());
    EXPECT_EQ(shown(), (QStringList{"work", "home", "both"}));
    EXPECT_EQ(right->getNoteListLength(), 3);
    // One rebuild for the push and one for each of the two switches.
    EXPECT_EQ(rebuilds, 3);
}

TEST_F(RelateRightTest, HidingForASourceWithoutTagsChecksTheBoxAndHidesNothing) {
    const ContentBean plain = insertNote("plain", "项目");
    insertNote("work", "项目", {"work"});
    // SetUp made src, which is tagged work, the first note. Without this change the pushed note
    // would share its tag and be hidden.
    right->setFirstNoteId(plain.uniqueId);
    right->fetchRelateContentRight(plain);
    accept();
    ASSERT_TRUE(pushIds({"work"}));
    right->isHideSameTagChange();
    EXPECT_TRUE(right->isHideSameTag.value());
    EXPECT_EQ(shown(), QStringList{"work"});
}

TEST_F(RelateRightTest, AChangedRelatedNoteReplacesItsEntryAndADeletedOneLeavesTheCount) {
    ContentBean a = insertNote("a", "项目 A");
    insertNote("b", "项目 B");
    askAndAccept();
    ASSERT_TRUE(pushIds({"a", "b"}));
    QStringList refreshed;
    QObject::connect(right.get(), &RelateContentRightController::entryRefresh, &owner,
                     [&](const QString& id) { refreshed << id; });
    // The new text is set on the local copy and not stored, so it can reach the list through
    // refreshListUI alone.
    a.content.first().insert = QStringLiteral("改过的");
    right->refreshListUI(a);
    right->refreshListUI(insertNote("stranger", "无关"));
    // Two notes were passed but one id is announced: stranger is not in the list, so it is neither
    // added nor signalled.
    EXPECT_EQ(refreshed, QStringList{"a"});
    EXPECT_EQ(right->relateList.first().content.first().insert, "改过的");
    // Status 2 moves the note to the bin, and the count drops from 2 to 1.
    a.status = 2;
    right->refreshListUI(a);
    EXPECT_EQ(right->getNoteListLength(), 1);
}

// A note without content gives an empty string, and a line break inside a text is kept as it is.
TEST(RelatePlainText, TheNotesOperationsBecomeOneLineEndedText) {
    ContentBean note;
    EXPECT_EQ(RelateContentRightController::getProcessString(note), "");
    note.content = {ContentItem{QStringLiteral("第一行\n第二行"), Attributes::ofType(ElementType::text)}};
    EXPECT_EQ(RelateContentRightController::getProcessString(note), "第一行\n第二行");
}

// Needs no setup of its own, since the left controller is made inside the test and reads stored
// notes without a request.
class RelateLeftTest : public RelatesTest {};

TEST_F(RelateLeftTest, ShowsTheStoredNoteOfTheIdAndKeepsWhatItShowsOtherwise) {
    insertNote("n1", "左边的笔记");
    insertNote("foreign", "别人的", {}, {{"userId", "u2"}});
    RelateContentLeftController left;
    int updates = 0;
    QObject::connect(&left, &RelateContentLeftController::updated, &owner, [&] { ++updates; });
    left.fetchRelateContentLeft("n1");
    EXPECT_EQ(left.note.uniqueId, "n1");
    left.fetchRelateContentLeft("missing");
    left.fetchRelateContentLeft("foreign");
    EXPECT_EQ(left.note.uniqueId, "n1");
    // One update for three calls: an id without a row or with another user's row changes nothing
    // and emits no signal.
    EXPECT_EQ(updates, 1);
}

}  // namespace
