/*
 * Exercises SocketManagerUtil against the fixture's WebSocket server, from the first handshake to
 * recovery after an outage. Time and network are driven separately: the manual clock triggers
 * heartbeats and timeouts, while waitUntil runs the event loop for real traffic. An open channel
 * is not yet a connected one, since the status changes only after a ping is answered; most tests
 * therefore begin with connectUp. Heartbeats come every 3000 ms and also reopen a lost channel and
 * expire unanswered requests. The outage tests additionally follow the client through its log
 * lines.
 */
#include "transport_fixture.h"
#include "support/log_capture.h"
#include "socket/request_ids.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QSet>

namespace {

using test::waitUntil;

// Makes the server swallow requests for one event. The tests pass 1 to lose a single frame, and -1
// where the silence has to last for several.
DevWsFault silent(const QString& event, int remaining) {
    DevWsFault f;
    f.event = event;
    f.remaining = remaining;
    f.neverReply = true;
    return f;
}

class SocketTest : public test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // The clock is in place before the manager is created, so the manager runs on manual time
        // from its start.
        clock = std::make_unique<test::ScopedManualClock>();
        util = std::make_unique<SocketManagerUtil>();
    }
    void TearDown() override {
        // Reverse order of SetUp: the manager goes while its clock and the server still exist.
        util.reset();
        clock.reset();
        TransportTest::TearDown();
    }

    int frames(const QString& event) const {
        int n = 0;
        // The record for ws also holds handshakes, so the method is checked as well as the event.
        // Each comparison adds 0 or 1.
        for (const auto& r : server->store().received("ws")) n += r.method == "FRAME" && r.path == event;
        return n;
    }
    // One heartbeat tick, then the loop runs until the tick's ping was answered
    // (or, with a silent server, until the server saw it).
    void tick(bool expectPingReply = true) {
        // Both values are read before the clock moves. The tick may itself open a channel, and a
        // channel that was closed beforehand gets no ping to wait for.
        const int pings = frames("ping");
        const bool open = util->isChannelOpen();
        clock->clock.advance(3000);
        if (open) {
            ASSERT_TRUE(waitUntil([&] { return frames("ping") > pings; }));
        }
        // Pings sit in the pending map too, so the map shrinking to the expected number of other
        // requests means the ping's entry is gone. The result is not asserted; after 2000 ms the
        // test simply goes on.
        if (open && expectPingReply) waitUntil([&] { return pendingNonPing() == util->pendingCount(); }, 2000);
    }
    int pendingNonPing() const { return m_expectedPending ? m_expectedPending() : 0; }
    // Opening the channel is not enough: the tick sends the first ping, and its reply moves the
    // status to connected. Until then sends are answered with -1.
    void connectUp() {
        // The token is handed over as a function reading the member, so a test can change it later
        // without another init.
        util->init(kDeviceId, server->wsUrl(), [this] { return token; });
        ASSERT_TRUE(waitUntil([&] { return util->isChannelOpen(); }));
        tick();
        ASSERT_TRUE(waitUntil([&] { return util->status() == SocketStatus::socketStatusConnected; }));
    }
    SendRequestModel request(const QString& event, int index = 0) {
        return ScoketHepper::getSendRequestModel(event, "t", R"({"a":1})", index);
    }

    std::unique_ptr<test::ScopedManualClock> clock;
    std::unique_ptr<SocketManagerUtil> util;
    QString token = kToken;
    // Left empty, it counts as 0. A test that leaves requests unanswered must set it, or tick
    // waits out its full limit for a map that cannot empty.
    std::function<int()> m_expectedPending;  // requests other than pings still waiting
};

TEST_F(SocketTest, ASendBeforeTheFirstPingReplyAnswersMinusOneThenTheStateConnects) {
    int connectedNotices = 0;
    util->addIssueSubscribe(SocketIssueStatus::socketConnected, "home", &owner,
                            [&](const SendResponseModel&) { ++connectedNotices; });
    util->init(kDeviceId, server->wsUrl(), [this] { return token; });
    ASSERT_TRUE(waitUntil([&] { return util->isChannelOpen(); }));

    std::vector<int> codes;
    // The callback runs inside sendMessage, which is why the next line can compare the codes
    // without waiting. Nothing is queued for later either: no frame reaches the server.
    util->sendMessage(request("upload_block"), &owner, [&](const SendResponseModel& r) { codes.push_back(*r.code); });
    EXPECT_EQ(codes, std::vector<int>{-1});  // at once, although the channel is open
    EXPECT_EQ(frames("upload_block"), 0);

    tick();
    ASSERT_TRUE(waitUntil([&] { return util->status() == SocketStatus::socketStatusConnected; }));
    EXPECT_EQ(connectedNotices, 1);

    // The handshake is the first record on the channel, and its headers carry the identity of the
    // client.
    const auto handshakes = server->store().received("ws");
    ASSERT_FALSE(handshakes.isEmpty());
    const QJsonObject h = handshakes.first().headers;
    EXPECT_EQ(h.value("token").toString(), kToken);
    EXPECT_EQ(h.value("Source").toString(), "windows");
    EXPECT_EQ(h.value("Device-Id").toString(), kDeviceId);
    EXPECT_EQ(h.value("Version").toString(), "1.0.0");
}

TEST_F(SocketTest, WithoutATokenNothingOpens) {
    token.clear();
    util->init(kDeviceId, server->wsUrl(), [this] { return token; });
    EXPECT_EQ(util->connect(), SocketManagerUtil::noTokenText());
    EXPECT_EQ(util->status(), SocketStatus::socketStatusClosed);
    // A heartbeat must not open a channel without a token either.
    clock->clock.advance(3000);
    EXPECT_EQ(server->ws().handshakes(), 0);
    // The first argument is the request id. Subscribing under an empty one is rejected by an
    // exception, not quietly ignored.
    EXPECT_THROW(util->addSingleSubscribe(SendRequestModel("", "x", ""), {}), std::invalid_argument);
}

TEST_F(SocketTest, RequestIdsNeverRepeatAndKeepTheirShape) {
    QSet<QString> ids;
    // Prefix, underscore, sixteen digits, then the index 3 passed below. With the clock standing
    // still, a timestamp alone would give the same id 500 times.
    static const QRegularExpression shape(QStringLiteral("^edit_\\d{16}3$"));
    for (int i = 0; i < 500; ++i) {  // all in the same millisecond of the manual clock
        const QString id = ScoketHepper::getSendRequestModel("upload_block", "edit", "{}", 3).requestId;
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 500);
    // A null payload becomes JSON null. A payload that is itself JSON travels as an escaped
    // string, not as a nested object.
    EXPECT_EQ(SendRequestModel("r1", "ping", QString()).toJson(), R"({"request_id":"r1","event":"ping","request":null})");
    EXPECT_EQ(SendRequestModel("r2", "e", R"({"a":"b"})").toJson(), R"({"request_id":"r2","event":"e","request":"{\"a\":\"b\"}"})");
}

TEST_F(SocketTest, RepliesPushesAndNoticesReachTheirCallbacks) {
    connectUp();
    std::map<QString, int> replies;
    std::vector<SendRequestModel> sent{request("a", 1), request("b", 2), request("c", 3)};
    for (const auto& m : sent) {
        // The id is captured by value, so each callback can tell whether it was handed another
        // request's reply.
        util->sendMessage(m, &owner, [&replies, id = m.requestId](const SendResponseModel& r) {
            EXPECT_EQ(r.requestId, id);
            EXPECT_EQ(r.code, 200);
            ++replies[id];
        });
    }
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 3; }));
    for (const auto& [id, n] : replies) EXPECT_EQ(n, 1) << id.toStdString();
    // A reply's entry leaves the pending map with the reply.
    ASSERT_TRUE(waitUntil([&] { return util->pendingCount() == 0; }));

    std::vector<QString> got;
    // The second subscription to the same event replaces the first, so "first" must not turn up in
    // the results below.
    util->addPermanentSubscribe("sync_stream_chat", &owner, [&](const SendResponseModel& r) { got.push_back("first"); });
    util->addPermanentSubscribe("sync_stream_chat", &owner, [&](const SendResponseModel& r) { got.push_back("push:" + r.content); });
    // Issue listeners are told apart by name, so home and ai both stay registered. They are called
    // in the order they subscribed; by name, ai would come first.
    util->addIssueSubscribe(SocketIssueStatus::socketClosed, "home", &owner, [&](const SendResponseModel&) { got.push_back("closed:home"); });
    util->addIssueSubscribe(SocketIssueStatus::socketClosed, "ai", &owner, [&](const SendResponseModel&) { got.push_back("closed:ai"); });
    server->ws().push(kUserId, "sync_stream_chat", R"({"x":1})");
    // A reply to an unknown request goes to its event's listener, which stays.
    server->ws().sendRaw(R"({"request_id":"unknown","event":"sync_stream_chat","code":200,"content":"r"})");
    // An event frame with this name notifies the closed listeners but leaves the channel alone, as
    // the status check at the end confirms.
    server->ws().sendRaw(R"({"event":"socketClosed","code":200})");
    ASSERT_TRUE(waitUntil([&] { return got.size() == 4; }));
    EXPECT_EQ(got, (std::vector<QString>{"push:{\"x\":1}", "push:r", "closed:home", "closed:ai"}));
    EXPECT_EQ(util->status(), SocketStatus::socketStatusConnected);
}

TEST_F(SocketTest, ARequestWithoutAReplyAnswersMinusTwoOnceOldestFirst) {
    connectUp();
    server->ws().addFault(silent("silent", -1));
    std::vector<QString> expired;
    const qint64 sentAt = clock->clock.nowMs();
    for (int i = 0; i < 3; ++i) {
        util->sendMessage(request("silent", i), &owner, [&, i](const SendResponseModel& r) {
            EXPECT_EQ(r.code, -2);
            expired.push_back(QString::number(i));
        });
    }
    // Tells tick how many silent requests are still waiting; the number falls as they expire.
    m_expectedPending = [&] { return 3 - int(expired.size()); };
    ASSERT_TRUE(waitUntil([&] { return frames("silent") == 3; }));
    std::vector<qint64> when;
    // Ticks fall on multiples of 3000 ms, so the first one past 30000 is 33000, the eleventh. The
    // other two requests follow at 36000 and 39000, which leaves one tick of the 14 spare.
    for (int t = 0; t < 14 && expired.size() < 3; ++t) {
        const size_t before = expired.size();
        tick();
        if (expired.size() > before) when.push_back(clock->clock.nowMs() - sentAt);
    }
    EXPECT_EQ(expired, (std::vector<QString>{"0", "1", "2"}));
    // Three separate times mean that one tick expires one request, although all three were sent at
    // the same moment.
    ASSERT_EQ(when.size(), 3u);
    EXPECT_GT(when[0], 30000);
    EXPECT_EQ(when[1] - when[0], 3000);
    EXPECT_EQ(when[2] - when[1], 3000);
}

TEST_F(SocketTest, A401FrameAnswersEveryCallbackOnceAndTheTokenIsNotRetried) {
    connectUp();
    server->ws().addFault(silent("silent", -1));
    std::map<QString, int> calls;
    util->sendMessage(request("silent"), &owner, [&](const SendResponseModel& r) { calls["request:" + QString::number(*r.code)]++; });
    util->addPermanentSubscribe("sync_audio_asr", &owner, [&](const SendResponseModel& r) { calls["push:" + QString::number(*r.code)]++; });
    // An ordinary closed notice has no code, so it would be counted under its own key. The exact
    // comparison below thus proves that the listener got the 401 and no extra notice.
    util->addIssueSubscribe(SocketIssueStatus::socketClosed, "home", &owner, [&](const SendResponseModel& r) {
        calls["closed:" + (r.code ? QString::number(*r.code) : QString("notice"))]++;
    });
    ASSERT_TRUE(waitUntil([&] { return frames("silent") == 1; }));
    server->ws().sendRaw(R"({"code":401,"message":"登录已失效"})");
    // Waits for the first call only, so the comparison that follows also requires the others to
    // have been answered in the same pass.
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::map<QString, int>{{"request:401", 1}, {"push:401", 1}, {"closed:401", 1}}));
    EXPECT_EQ(util->callbackCount(), 0);
    EXPECT_EQ(util->status(), SocketStatus::socketStatusClosed);

    // The refused token is not offered again; a newly stored one is.
    const int handshakes = server->ws().handshakes();
    for (int i = 0; i < 3; ++i) clock->clock.advance(3000);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(server->ws().handshakes(), handshakes);
    // The server has to know the new token before the client offers it. No init is needed: the
    // next heartbeat reads the changed member.
    server->store().putToken("token-2", kUserId);
    token = "token-2";
    clock->clock.advance(3000);
    ASSERT_TRUE(waitUntil([&] { return server->ws().handshakes() == handshakes + 1; }));
    EXPECT_EQ(calls.size(), 3u);  // nobody left to tell
}

TEST_F(SocketTest, AMalformedFrameIsDroppedAndTheChannelStaysUp) {
    connectUp();
    // Besides plain text these are valid JSON of the wrong shape: an array, a code given as text,
    // a fractional code and a numeric event.
    for (const char* bad : {"not json", "[1,2]", R"({"code":"200"})", R"({"code":200.5})", R"({"event":7,"code":200})"}) {
        server->ws().sendRaw(bad);
    }
    int code = 0;
    // Acts as a fence. Frames on one channel arrive in order, so once this reply is here the bad
    // frames have been handled.
    util->sendMessage(request("after"), &owner, [&](const SendResponseModel& r) { code = *r.code; });
    ASSERT_TRUE(waitUntil([&] { return code != 0; }));
    EXPECT_EQ(code, 200);
    EXPECT_EQ(util->status(), SocketStatus::socketStatusConnected);
    EXPECT_EQ(server->ws().handshakes(), 1);
}

TEST_F(SocketTest, AfterTheServerDropsTheClientReconnectsWithOneHandshake) {
    connectUp();
    ASSERT_EQ(server->ws().handshakes(), 1);
    server->ws().dropAll();
    ASSERT_TRUE(waitUntil([&] { return util->status() != SocketStatus::socketStatusConnected; }));
    int code = 0;
    // Refused at once, since the status has already left connected; the message is not held back
    // for the new channel.
    util->sendMessage(request("x"), &owner, [&](const SendResponseModel& r) { code = *r.code; });
    EXPECT_EQ(code, -1);

    clock->clock.advance(3000);  // reconnects
    ASSERT_TRUE(waitUntil([&] { return util->isChannelOpen(); }));
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_TRUE(waitUntil([&] { return util->status() == SocketStatus::socketStatusConnected; }));
    // The first handshake plus a single reconnect. Later ticks must ping the new channel instead
    // of opening another.
    EXPECT_EQ(server->ws().handshakes(), 2);
}

TEST_F(SocketTest, AnUnansweredPingFailsTheChannelAndTheNextTickOpensANewOne) {
    connectUp();
    int closedNotices = 0;
    util->addIssueSubscribe(SocketIssueStatus::socketClosed, "home", &owner, [&](const SendResponseModel&) { ++closedNotices; });
    server->ws().addFault(silent("ping", 1));
    // False because waiting for this reply would just use up the limit.
    tick(false);                  // this ping goes unanswered
    clock->clock.advance(3000);   // it is overdue: the state fails
    EXPECT_EQ(util->status(), SocketStatus::socketStatusFailed);
    EXPECT_EQ(closedNotices, 1);
    clock->clock.advance(3000);   // and a new channel opens
    ASSERT_TRUE(waitUntil([&] { return server->ws().handshakes() == 2; }));
}

}  // namespace

namespace {

TEST_F(SocketTest, AnOpeningThatHangsIsTheOnlyAttemptUntilItIsAbandoned) {
    // Accepts connections and never answers the handshake.
    QTcpServer silentServer;
    int attempts = 0;
    // Counts TCP connections, as no handshake completes here. The accepted sockets belong to the
    // server object and stay open, so the client sees a connection that hangs rather than one that
    // fails.
    QObject::connect(&silentServer, &QTcpServer::newConnection, &owner, [&] {
        while (silentServer.nextPendingConnection()) ++attempts;
    });
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost, 0));
    util->init(kDeviceId, QStringLiteral("ws://127.0.0.1:%1/ws").arg(silentServer.serverPort()), [this] { return token; });
    ASSERT_TRUE(waitUntil([&] { return attempts == 1; }));
    // That is 15 s of heartbeats, during which the opening in flight must hold back further
    // attempts.
    for (int i = 0; i < 5; ++i) clock->clock.advance(3000);  // ticks while the opening is in flight
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(attempts, 1);
    clock->clock.advance(30'000);  // the opening is abandoned, and a tick tries again
    ASSERT_TRUE(waitUntil([&] { return attempts == 2; }));
}

TEST_F(SocketTest, TheSendExtensionNamesItsRequestsAndShowsThemBeforeSending) {
    connectUp();
    std::optional<SendRequestModel> shown;
    std::optional<int> code;
    ScokeSendExtension::sendModel(SocketSend::polish, {{"unique_id", "u1"}, {"category", 3}}, &owner,
                                  [&](const SendResponseModel& r) { code = r.code; }, "x",
                                  [&](const SendRequestModel& m) {
                                      shown = m;
                                      // Runs inside the preview callback, so a frame already sent
                                      // would show up here as a wrong order.
                                      EXPECT_EQ(frames("polish"), 0);
                                  },
                                  *util);
    ASSERT_TRUE(shown.has_value());
    static const QRegularExpression shape(QStringLiteral("^polish\\d{16}x$"));
    EXPECT_TRUE(shape.match(shown->requestId).hasMatch()) << shown->requestId.toStdString();
    EXPECT_EQ(shown->event, "polish");
    // The keys come out sorted, not in the order they were given.
    EXPECT_EQ(shown->request, R"({"category":3,"unique_id":"u1"})");
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(code, 200);
}

}  // namespace

namespace {

TEST_F(SocketTest, ARepliesRequestIdNeverRemovesAListenerOfTheSameName) {
    connectUp();
    QStringList got;
    util->addPermanentSubscribe("sync_stream_chat", &owner, [&](const SendResponseModel& r) { got << "push:" + r.content; });
    util->addIssueSubscribe(SocketIssueStatus::socketClosed, "home", &owner, [&](const SendResponseModel&) { got << "closed"; });
    ASSERT_EQ(util->listenerCount(), 2);

    // Replies whose request ids equal the listeners' keys, and a request of ours named like one.
    server->ws().sendRaw(R"({"request_id":"sync_stream_chat","code":200})");
    server->ws().sendRaw(R"({"request_id":"socketClosedhome","code":200})");
    std::optional<int> code;
    // The id equals the listener's event while the event differs. The reply has to end this
    // request and leave the listener in place.
    util->sendMessage(SendRequestModel("sync_stream_chat", "echo", "{}"), &owner,
                      [&](const SendResponseModel& r) { code = r.code; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(code, 200);
    EXPECT_EQ(util->listenerCount(), 2);

    server->ws().push(kUserId, "sync_stream_chat", "still here");
    server->ws().sendRaw(R"({"event":"socketClosed","code":200})");
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (QStringList{"push:still here", "closed"}));
}

TEST_F(SocketTest, APlainChannelToAnotherHostIsNeverOpened) {
    test::LogCapture capture;
    // Unencrypted addresses outside this machine. The manager must refuse them before opening
    // anything, so the token does not leave in plain text.
    for (const char* address : {"ws://ws.example.invalid/ws", "ws://10.255.255.1:9001/ws"}) {
        util->init(kDeviceId, QString::fromLatin1(address), [this] { return token; });
        for (int i = 0; i < 3; ++i) clock->clock.advance(3000);
        EXPECT_FALSE(util->isChannelOpen()) << address;
        EXPECT_EQ(util->status(), SocketStatus::socketStatusClosed) << address;
        int code = 0;
        util->sendMessage(request("x"), &owner, [&](const SendResponseModel& r) { code = *r.code; });
        EXPECT_EQ(code, -1) << address;
    }
    QStringList refusals;
    for (const QString& line : test::LogCapture::lines())
        if (line.startsWith("socket refused")) refusals << line;
    // One line per address, however many ticks retried it.
    ASSERT_EQ(refusals.size(), 2) << refusals.join('\n').toStdString();
    EXPECT_TRUE(refusals[0].contains("ws://ws.example.invalid")) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].contains("10.255.255.1")) << refusals[1].toStdString();
    EXPECT_EQ(server->ws().handshakes(), 0);
}

TEST_F(SocketTest, AMessageOverTheLimitIsRefusedAndTheChannelReopens) {
    // Set before connecting, so the limit holds from the first channel on.
    util->setMaxMessageBytes(1024);
    connectUp();
    QStringList got;
    util->addPermanentSubscribe("sync_stream_chat", &owner, [&](const SendResponseModel& r) { got << r.content; });
    // Stays under 1024 bytes even with the JSON around it and must be delivered; the 2000
    // characters below exceed the limit by themselves.
    server->ws().push(kUserId, "sync_stream_chat", QString(500, 's'));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));

    test::LogCapture capture;
    server->ws().push(kUserId, "sync_stream_chat", QString(2000, 'L'));
    ASSERT_TRUE(waitUntil([&] { return !util->isChannelOpen(); }));
    // The oversized message closes the channel and its content must not reach the listener.
    EXPECT_EQ(got.size(), 1);
    bool told = false;
    for (const QString& line : test::LogCapture::lines()) told = told || line.contains("over the 1024 bytes limit refused");
    EXPECT_TRUE(told) << test::LogCapture::lines().join('\n').toStdString();

    clock->clock.advance(3000);  // the next tick opens a new channel
    ASSERT_TRUE(waitUntil([&] { return server->ws().handshakes() == 2; }));
}

}  // namespace

namespace {

// A server outage: the channel goes down and new channels are refused for a
// while, then the server takes them again. Each row is one shape of it.
struct OutageCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    bool pendingRequest;  // a request sent before the outage is never answered
    bool drop;            // the server also closes the open channel
    int refusedBeats;     // heartbeats while the server refuses
    bool liftMidAttempt;  // the refusal ends while an opening is in flight
    // The default lets the rows that do not need it leave it out.
    bool lostPing = false;  // the last ping before the outage is never answered
};

// GoogleTest finds this by argument type and prints the name in failures; without it the struct
// would be shown as raw bytes.
void PrintTo(const OutageCase& c, std::ostream* os) { *os << c.name; }

class SocketOutageTest : public SocketTest, public ::testing::WithParamInterface<OutageCase> {
protected:
    // Allows 9 s of clock time from the moment the server accepts again.
    static constexpr int kBeatsToRecover = 3;  // one to open, one to ping, one spare

    // A line is counted once per prefix it starts with, so the prefixes in one call must not
    // overlap.
    int logged(const QStringList& prefixes) const {
        int n = 0;
        for (const QString& line : test::LogCapture::lines())
            for (const QString& p : prefixes) n += line.startsWith(p);
        return n;
    }
    int openings() const { return logged({"socket opening ws"}); }
    int ends() const { return logged({"socket error:", "socket ended by the server", "socket opening timed out"}); }
    int pingReplies() const { return logged({"socket receive event=ping"}); }

    // One heartbeat, then the event loop until what it started is decided:
    // an opening has opened or ended, a ping on the open channel was answered.
    void beat(bool expectRefusal = false) {
        // Taken before the clock moves, so that what this heartbeat causes shows up as an
        // increase.
        const int opened = openings(), ended = ends(), replies = pingReplies();
        const bool wasOpen = util->isChannelOpen();
        clock->clock.advance(3000);
        if (openings() > opened) {
            // While a refusal is expected, an open channel does not settle the attempt; the wait
            // goes on until its end is logged.
            ASSERT_TRUE(waitUntil([&] { return ends() > ended || (!expectRefusal && util->isChannelOpen()); }));
        } else if (wasOpen && util->isChannelOpen()) {
            ASSERT_TRUE(waitUntil([&] { return pingReplies() > replies; }));
        }
    }

    // As a member it is created before SetUp runs, so the lines of the first connection are
    // captured too.
    test::LogCapture capture{true};
};

TEST_P(SocketOutageTest, TheChannelComesBackWithinAFewHeartbeatsOnceTheServerTakesItAgain) {
    const OutageCase c = GetParam();
    connectUp();
    std::vector<int> silentCodes;
    if (c.pendingRequest) {
        server->ws().addFault(silent("silent", 1));
        util->sendMessage(request("silent"), &owner, [&](const SendResponseModel& r) { silentCodes.push_back(*r.code); });
        ASSERT_TRUE(waitUntil([&] { return frames("silent") == 1; }));
    }

    if (c.lostPing) {
        server->ws().addFault(silent("ping", 1));
        const int pings = frames("ping");
        // The clock is moved directly because beat would wait for a reply that this ping does not
        // get.
        clock->clock.advance(3000);
        ASSERT_TRUE(waitUntil([&] { return frames("ping") > pings; }));
    }

    // Refusal starts before the drop, so the first reconnect already meets it.
    server->ws().setRefuse(true);
    if (c.drop) {
        const int ended = ends();
        server->ws().dropAll();
        ASSERT_TRUE(waitUntil([&] { return ends() > ended; }));
        EXPECT_NE(util->status(), SocketStatus::socketStatusConnected);
    }
    const int refusedFrom = server->ws().handshakes();
    // Without a drop the old channel stays up and its pings are still answered, so no refusal is
    // expected. With one, each beat must make exactly one handshake, for example 12 beats and 12
    // handshakes.
    for (int i = 0; i < c.refusedBeats; ++i) beat(c.drop);
    if (c.drop) { EXPECT_EQ(server->ws().handshakes(), refusedFrom + c.refusedBeats); }

    // Read before the opening in flight starts, so that its handshake counts as the one new
    // channel allowed below.
    const int handshakesAtLift = server->ws().handshakes();
    if (c.liftMidAttempt) {
        const int opened = openings(), ended = ends();
        clock->clock.advance(3000);
        ASSERT_GT(openings(), opened);
        server->ws().setRefuse(false);
        // Either outcome is accepted here; the recovery loop carries on from whichever it was.
        ASSERT_TRUE(waitUntil([&] { return util->isChannelOpen() || ends() > ended; }));
    } else {
        server->ws().setRefuse(false);
    }

    int beats = 0;
    // The bound of 12 beats is looser than the 3 allowed, so a slow recovery is reported with its
    // number of beats instead of looping on.
    while (util->status() != SocketStatus::socketStatusConnected && beats < 4 * kBeatsToRecover) {
        beat();
        ++beats;
    }
    ASSERT_EQ(util->status(), SocketStatus::socketStatusConnected)
        << "after " << beats << " heartbeats:\n" << test::LogCapture::lines().join('\n').toStdString();
    EXPECT_LE(beats, kBeatsToRecover);
    // One new channel, and only where the old one went.
    EXPECT_EQ(server->ws().handshakes() - handshakesAtLift, c.drop ? 1 : 0);

    std::optional<int> code;
    util->sendMessage(request("after"), &owner, [&](const SendResponseModel& r) { code = r.code; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(code, 200);

    // It stays up, past the time the unanswered request runs out.
    const int handshakes = server->ws().handshakes();
    // Twelve beats are 36 s, past the 30 s reply timeout. The silent request must have ended with
    // a single -2, and its expiry must not take the channel down.
    for (int i = 0; i < 12; ++i) beat();
    EXPECT_EQ(util->status(), SocketStatus::socketStatusConnected);
    EXPECT_EQ(server->ws().handshakes(), handshakes);
    if (c.pendingRequest) { EXPECT_EQ(silentCodes, std::vector<int>{-2}); }
}

// The row with 12 refused beats keeps the server away for 36 s, so its silent request runs out
// during the outage rather than after it.
INSTANTIATE_TEST_SUITE_P(Outages, SocketOutageTest,
                         ::testing::Values(OutageCase{"PendingRequestRefuseAndDrop", true, true, 3, false},
                                           OutageCase{"RefuseAndDrop", false, true, 3, false},
                                           OutageCase{"RefuseWithoutDrop", true, false, 3, false},
                                           OutageCase{"OutagePastTheReplyTimeout", true, true, 12, false},
                                           OutageCase{"LiftedDuringAnOpening", true, true, 2, true},
                                           OutageCase{"DropWithoutRefusal", true, true, 0, false},
                                           OutageCase{"DropAfterALostPing", false, true, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
