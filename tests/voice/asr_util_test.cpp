// Speech-to-text tasks on a fake channel: one request per file id, the
// time-out rule, the three outcomes and the lasting push subscription.
#include "voice_fixture.h"

#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Result = std::optional<std::optional<QString>>;  // outer: whether it completed

// Each test starts tasks and then plays the server by hand: ack() answers a sent request, push()
// delivers a later result for a file id. Toast texts are gathered in `toasts` instead of being
// shown.
class AsrUtilTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // The presenter is global and captures this object, so TearDown has to replace it. It
        // drops the completion it is given.
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString>) { toasts << text; });
        asr = std::make_unique<AsrUtil>(fake.channel());
    }
    void TearDown() override {
        // AsrUtil goes first, while the channel, the presenter and the base fixture's set-up it
        // may rely on still stand.
        asr.reset();
        ToastExt::setPresenter({});
        DataRootTest::TearDown();
    }
    // Starts a task whose result lands in `out`.
    void start(const QString& fileId, Result& out, std::optional<qint64> duration = 30) {
        // `out` is held by reference until the task ends, so it has to outlive the task. It stays
        // without a value until the callback runs.
        asr->start(fileId, QStringLiteral("voice/") + fileId + QStringLiteral(".wav"), AsrType::shortVoice, duration,
                   &owner, [&out](std::optional<QString> text) { out = text; });
    }

    // Declared ahead of `asr`, the clock and the fake are there before AsrUtil is made and are
    // destroyed after it.
    test::ScopedManualClock clock;
    test::FakeAsrChannel fake;
    std::unique_ptr<AsrUtil> asr;
    QStringList toasts;
    QObject owner;
};

TEST(AsrTimeoutRule, HalfTheDurationRoundedUpWithinOneAndTwentyMinutes) {
    // An unknown duration gets 120 s. A known one is halved and rounded up, 121 to 61 and 241 to
    // 121, then held within 60 and 1200: 0, 1 and -5 all give 60, and 5000 gives 1200.
    const struct {
        std::optional<qint64> duration;
        int seconds;
    } cases[] = {{std::nullopt, 120}, {0, 60},    {1, 60},     {120, 60},    {121, 61},  {240, 120},
                 {241, 121},          {2399, 1200}, {2400, 1200}, {5000, 1200}, {-5, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(AsrUtil::_dynamicTimeout(c.duration), c.seconds) << (c.duration ? *c.duration : -1);
}

TEST(AsrRequest, IsAddressedByTheFileIdWithItsKeysInOrder) {
    // The quote inside the id shows that values are escaped. The exact comparison below also pins
    // the key order, which a QJsonObject would not keep, since it sorts its keys and would put
    // category first.
    const SendRequestModel m = AsrUtil::_makeRequestModel(QStringLiteral("f\"1"), QStringLiteral("a/b.wav"),
                                                          AsrType::realtimeVoice);
    EXPECT_EQ(m.requestId, QStringLiteral("f\"1"));
    EXPECT_EQ(m.event, QStringLiteral("audio_asr"));
    EXPECT_EQ(m.request, QStringLiteral(R"({"unique_id":"f\"1","category":3,"path":"a/b.wav"})"));
    EXPECT_TRUE(QJsonDocument::fromJson(m.request.toUtf8()).isObject());
}

// A recording whose upload the listed note does not hold has a path of this
// machine: no request carries it, and the task fails at once.
TEST_F(AsrUtilTest, ALocalPathIsNeverSent) {
    // Only the plain relative path is sent. Refused are absolute, drive, URL, home and network
    // paths, the empty path, and a relative one that climbs out with "..", though it begins like
    // the accepted row.
    const struct {
        const char* path;
        bool sent;
    } cases[] = {{"voice/u1/f1.wav", true},      {"/home/u/.parvok/u1/voice/f1.wav", false},
                 {"C:\\Users\\u\\f1.wav", false}, {"file:///tmp/f1.wav", false},
                 {"~/f1.wav", false},             {"voice/../../etc/passwd", false},
                 {"\\\\host\\share\\f1.wav", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fake.sent.clear();
        toasts.clear();
        Result out;
        asr->start(QStringLiteral("f1"), QString::fromUtf8(c.path), AsrType::shortVoice, 10, &owner,
                   [&out](std::optional<QString> text) { out = text; });
        // A completion handed to the event queue gets its chance to run before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(fake.sent.size(), c.sent ? 1 : 0);
        if (c.sent) {
            // The refusal ends the accepted task. Were it still running, the next row would join
            // it under the same id "f1" and its own path would not be tested.
            fake.ack(0, 500);
            continue;
        }
        // The outer value is set and the inner one empty: completed, but without text. A plain
        // Result() would mean that the callback never ran.
        EXPECT_EQ(out, Result(std::optional<QString>())) << "failed at once";
        EXPECT_EQ(toasts, QStringList{AsrUtil::kRefusedText});
        EXPECT_EQ(asr->runningCount(), 0);
    }
}

TEST_F(AsrUtilTest, ASecondStartOfAFileSharesTheFirstTaskAndTheSubscriptionEndsWithIt) {
    Result first, second;
    start(QStringLiteral("f1"), first);
    // The different duration does not make this a new task: the file id alone decides, and both
    // callbacks wait for the same push.
    start(QStringLiteral("f1"), second, 999);
    ASSERT_EQ(fake.sent.size(), 1) << "one request per file id";
    EXPECT_EQ(fake.subscribes, 1);
    fake.ack(0, 200);
    EXPECT_FALSE(first.has_value()) << "an accepted task waits for its push";

    fake.push(QStringLiteral("f1"), 100, QStringLiteral("你好 世界"));
    EXPECT_EQ(first, Result(QStringLiteral("你好 世界")));
    EXPECT_EQ(second, first);
    EXPECT_EQ(asr->runningCount(), 0);
    EXPECT_FALSE(fake.subscribed()) << "no task left, no subscription";
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(AsrUtilTest, EachOutcomeCompletesOnceWithItsToast) {
    // Every ack here ends the task as refused, whatever its code. A push with 100 succeeds and one
    // with 500 fails, with its own message or a default one. An empty text is still a result,
    // whereas a null one counts as none, and neither raises a toast.
    const struct {
        const char* name;
        std::function<void(test::FakeAsrChannel&, test::ManualClock&)> outcome;
        std::optional<QString> result;
        QString toast;
    } cases[] = {
        {"refused", [](auto& f, auto&) { f.ack(0, 500); }, std::nullopt, AsrUtil::kRefusedText},
        {"not connected", [](auto& f, auto&) { f.ack(0, -1); }, std::nullopt, AsrUtil::kRefusedText},
        {"no reply", [](auto& f, auto&) { f.ack(0, -2); }, std::nullopt, AsrUtil::kRefusedText},
        {"failed with a message", [](auto& f, auto&) { f.push("f1", 500, {}, "音频过短"); }, std::nullopt, "音频过短"},
        {"failed without one", [](auto& f, auto&) { f.push("f1", 500); }, std::nullopt, AsrUtil::kFailedText},
        {"empty text", [](auto& f, auto&) { f.push("f1", 100, QStringLiteral("")); }, QStringLiteral(""), {}},
        {"no content", [](auto& f, auto&) { f.push("f1", 100, QString()); }, std::nullopt, {}},
        {"time-out", [](auto&, auto& c) { c.advance(60'000); }, std::nullopt, AsrUtil::kTimeoutText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.sent.clear();
        toasts.clear();
        int completions = 0;
        // The preset value tells a callback that never ran from one that delivered nullopt.
        std::optional<QString> got = QStringLiteral("unset");
        // Half of 10 s is 5 s, raised to the minimum of 60 s, so the time-out row's 60'000 ms is
        // just enough.
        asr->start(QStringLiteral("f1"), QStringLiteral("p"), AsrType::shortVoice, 10, &owner,
                   [&](std::optional<QString> text) {
                       ++completions;
                       got = text;
                   });
        ASSERT_EQ(fake.sent.size(), 1);
        // The push rows send no ack first, so a push has to end a task even when its request was
        // never answered.
        c.outcome(fake, clock.clock);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        EXPECT_FALSE(fake.subscribed());

        // Whatever comes later for the same file finds no task.
        toasts.clear();
        fake.push(QStringLiteral("f1"), 500, {}, QStringLiteral("late"));
        // 1'200'000 ms is the longest time-out there is, so a timer left over from the ended task
        // would fire here and complete it twice or raise a toast.
        clock.clock.advance(1'200'000);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(toasts.isEmpty());
    }
}

TEST_F(AsrUtilTest, APushForNoRunningTaskChangesNothing) {
    Result out;
    start(QStringLiteral("f1"), out);
    // The task is accepted first, so from here only a push or the time-out could end it.
    fake.ack(0, 200);
    fake.push(QStringLiteral("other"), 100, QStringLiteral("x"));
    // A push without an id must not be taken for a failure of whichever task is running, nor show
    // its message.
    fake.push(QString(), 500, {}, QStringLiteral("x"));
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(asr->isRunning(QStringLiteral("f1")));
    EXPECT_TRUE(fake.subscribed());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(AsrUtilTest, TheNextTaskSubscribesAgainAfterTheLastEndedOrTheChannelDroppedIt) {
    Result a, b, c;
    start(QStringLiteral("a"), a);
    // Task a was the only one, so its end also drops the subscription.
    fake.push(QStringLiteral("a"), 100, QStringLiteral("A"));
    EXPECT_EQ(fake.unsubscribes, 1);
    start(QStringLiteral("b"), b);
    EXPECT_EQ(fake.subscribes, 2) << "registered again before it sends";

    // A 401 takes every listener away while b still waits: the next task
    // must not trust its own flag, or every push after it would be lost.
    fake.dropListeners();
    start(QStringLiteral("c"), c);
    EXPECT_EQ(fake.subscribes, 3);
    // Answered in the reverse order of their start: pushes are matched by file id, and the renewed
    // subscription serves b as well, which began under the lost one.
    fake.push(QStringLiteral("c"), 100, QStringLiteral("C"));
    fake.push(QStringLiteral("b"), 100, QStringLiteral("B"));
    EXPECT_EQ(b, Result(QStringLiteral("B")));
    EXPECT_EQ(c, Result(QStringLiteral("C")));
    // Only the end of b, the last task, releases the subscription.
    EXPECT_FALSE(fake.subscribed());
}

TEST_F(AsrUtilTest, ACallerThatIsGoneGetsNothingWhileOthersStillDo) {
    Result kept;
    auto gone = std::make_unique<QObject>();
    bool called = false;
    // The caller that is about to vanish is the one that started the task, so the task must not
    // depend on its owner's life.
    asr->start(QStringLiteral("f1"), QStringLiteral("p"), AsrType::shortVoice, 10, gone.get(),
               [&](std::optional<QString>) { called = true; });
    start(QStringLiteral("f1"), kept);
    // The owner is destroyed before the push. Its callback must be skipped, as what it captured
    // may be gone too, while the second caller still gets the text.
    gone.reset();
    fake.push(QStringLiteral("f1"), 100, QStringLiteral("t"));
    EXPECT_FALSE(called);
    EXPECT_EQ(kept, Result(QStringLiteral("t")));
}

}  // namespace
