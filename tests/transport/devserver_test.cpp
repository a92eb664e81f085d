/*
 * Exercises the development server over its HTTP control routes, its WebSocket requests and
 * pushes, its upload form parser and its sign-in codes, and checks what its file keeps over a
 * restart. The fixtures share a running server, an owner object for callbacks and a known user
 * with a token. A test typically seeds the store or queues a fault, sends a request through the
 * client code, a raw socket or a WebSocket, and compares the answer with the server's own state.
 * Answers arrive on the event loop, so a result is read only after waitUntil has seen it come.
 */
#include "dev_note_upload.h"
#include "dev_object_store.h"
#include "dev_parse.h"
#include "dev_sync.h"
#include "beans/content_item.h"
#include "db/content_utils.h"
#include "http/dio_manager.h"
#include "transport_fixture.h"

#include "utils/app_storage_util.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <sqlite3.h>

#include <memory>

namespace {

using test::waitUntil;

// The control surface as a script uses it: plain HTTP on the API port.
class DevServerControlTest : public test::TransportTest {
protected:
    // Sends one control request with the key header and waits for its answer. A body that is not
    // JSON comes back as a null document, which is how a test recognises an unknown route. With no
    // body given, an empty JSON object is still sent, also for GET and DELETE. Tests that need a
    // missing or wrong key write the request by hand with rawPost instead.
    QJsonDocument control(const QByteArray& verb, const QString& route, const QJsonObject& body = {}) {
        QNetworkRequest req(QUrl(server->httpBase() + "/__control/" + route));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader(DevServer::kControlKeyHeader, server->controlKey().toLatin1());
        QNetworkReply* reply = nam.sendCustomRequest(req, verb, QJsonDocument(body).toJson());
        EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        const QJsonDocument out = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        return out;
    }
    QNetworkAccessManager nam;
};

TEST_F(DevServerControlTest, ScriptsSeedUsersInjectFaultsAndReadBackWhatArrived) {
    EXPECT_TRUE(control("POST", "user", {{"user_id", "u2"}, {"phone", "13900000000"}, {"token", "tok-u2"}})
                    .object().value("ok").toBool());
    // With remaining at 1 the fault answers a single request for this path and is then used up.
    // The 401 stands in the envelope of the scripted body; no HTTP status is set here.
    EXPECT_TRUE(control("POST", "http-fault", {{"path", "/v1/user/info"}, {"remaining", 1},
                                               {"body", R"({"code":401,"msg":"unauthorized"})"}})
                    .object().value("ok").toBool());
    std::optional<int> code;
    bool done = false;
    // The two callbacks split the work: done ends the wait even when the request failed, and the
    // one in HttpOptions brings the error code. The code is read right after the wait, so it has
    // to be delivered before done is set.
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [&](const QJsonValue&) { done = true; },
                                         HttpOptions{[&](std::optional<int> c, const QString&) { code = c; }, false});
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(code, 401);

    const QJsonArray received = control("GET", "received?channel=api").array();
    // Two control posts went out before the client's request, yet the journal holds one entry, so
    // control traffic is not recorded on the api channel.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].toObject().value("path").toString(), "/v1/user/info");
    EXPECT_EQ(received[0].toObject().value("headers").toObject().value("token").toString(), kToken);
    control("DELETE", "received");
    // The DELETE and this GET are control requests themselves; the list is empty because they
    // leave no entry either.
    EXPECT_TRUE(control("GET", "received").array().isEmpty());
    EXPECT_TRUE(control("GET", "no-such-route").isNull());  // a plain-text 404
}

// One request written by hand, as no well-behaved client would send it;
// the reply's status, 0 when none came.
int rawStatus(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    socket.write(request);
    // The end of the reply is known by the server closing the connection, since the status alone
    // does not say that the server is done. A server that kept the connection open would fail this
    // wait.
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    reply += socket.readAll();
    // The prefix is 9 characters long, so for "HTTP/1.1 403 Forbidden" the three characters from
    // position 9 are "403".
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

// Callers pass whole header lines and only Content-Length is added here. That lets a case leave
// out Host, or send a broken content type, while the length still matches the body, so the server
// never waits for bytes that do not come.
QByteArray rawPost(const QByteArray& path, const QList<QByteArray>& headers, const QByteArray& body) {
    QByteArray out = "POST " + path + " HTTP/1.1\r\n";
    for (const QByteArray& h : headers) out += h + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The base must name its port: QUrl::port gives -1 for an address without one, which would not
// survive the cast.
quint16 portOf(const QString& base) { return quint16(QUrl(base).port()); }

// A web page can reach loopback ports, but knows no key, and through DNS
// rebinding it sends its own host name: neither changes the server's state.
// Two raw connections of one user: what the sender hears and what the
// other connection is pushed, under the faults a randomized run scripts.
class DevWsFaultTest : public test::TransportTest {
protected:
    // One connection and the frames it has heard, in order of arrival. The handler set in open
    // keeps a reference to the Peer, so a Peer must not be moved or copied from while its socket
    // is open.
    struct Peer {
        std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
        QList<QJsonObject> frames;
        // In these tests a push carries code 100 while answers carry codes such as 200, 404 or
        // 500, so count(100) is the number of pushes. A frame without a code counts as 0.
        int count(int code) const {
            int n = 0;
            for (const QJsonObject& f : frames) n += f.value("code").toInt() == code;
            return n;
        }
    };
    void open(Peer& peer, const QByteArray& device) {
        QNetworkRequest req{QUrl(server->wsUrl())};
        req.setRawHeader("token", kToken);
        req.setRawHeader("Source", "pc");
        req.setRawHeader("Device-Id", device);
        req.setRawHeader("Version", "1.0.0");
        QObject::connect(peer.socket.get(), &QWebSocket::textMessageReceived, &owner, [&peer](const QString& text) {
            peer.frames << QJsonDocument::fromJson(text.toUtf8()).object();
        });
        peer.socket->open(req);
        // The wait is on the server's count and not on the client's connected signal: the server
        // must already know this device when the next request may push to it. Peers are therefore
        // opened one after another, and connections stays right only while earlier ones remain
        // open.
        ASSERT_TRUE(waitUntil([&] { return server->ws().connectionCount() == connections + 1; }));
        ++connections;
    }
    int connections = 0;
};

TEST_F(DevWsFaultTest, RepliesAndPushesComeTwiceOrGetLostAndEachAcceptedRequestIsToldWithItsSender) {
    // replies is how many answers the sender gets to its own request, pushes how many frames with
    // code 100 reach the other device. The scripts capture nothing, so a plain function pointer
    // can hold them.
    struct Case {
        const char* name;
        void (*script)(DevWsFault&);
        int replies, pushes;
    };
    const Case cases[] = {
        {"no fault", [](DevWsFault&) {}, 1, 1},
        {"the reply twice", [](DevWsFault& f) { f.replyTwice = true; }, 2, 1},
        {"the push lost", [](DevWsFault& f) { f.pushLost = true; }, 1, 0},
        {"the push twice", [](DevWsFault& f) { f.pushTwice = true; }, 1, 2},
        {"refused: nothing accepted", [](DevWsFault& f) { f.refuse = true; }, 1, 0},
        // Made, but answered 500: pushed to nobody, and still told with its
        // sender, or the store's change would be credited to the next request.
        {"made but answered 500", [](DevWsFault& f) { f.code = 500; }, 1, 0},
    };
    QList<DevWs::Accepted> accepted;
    server->ws().setAcceptedListener([&](const DevWs::Accepted& a) { accepted << a; });
    Peer sender, other;
    open(sender, "device-a");
    open(other, "device-b");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both connections live through all the rounds. Without this clearing, the ping answer of
        // the round before, which has the same id "p", would end the wait at once and the counts
        // would run together.
        sender.frames.clear();
        other.frames.clear();
        accepted.clear();
        DevWsFault f;
        // The fault is tied to this event and to one use, so the pings pass untouched and nothing
        // is left over for the next round.
        f.event = "update_user_info";
        f.remaining = 1;
        c.script(f);
        server->ws().addFault(f);
        const QString id = QStringLiteral("r%1").arg(++round);
        const QJsonObject request{{"name", QStringLiteral("名字%1").arg(round)}};
        // The request travels as a JSON string inside the JSON frame, so it is serialised twice:
        // first the inner object in compact form, then the envelope around it.
        sender.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
            {"event", "update_user_info"}, {"request_id", id},
            {"request", QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))}}).toJson()));
        // A ping after it: once its answer is in, everything before it is too.
        sender.socket->sendTextMessage(R"({"event":"ping","request_id":"p"})");
        other.socket->sendTextMessage(R"({"event":"ping","request_id":"p"})");
        ASSERT_TRUE(waitUntil([&] {
            auto pinged = [](const Peer& p) {
                return std::any_of(p.frames.begin(), p.frames.end(), [](const QJsonObject& f) { return f.value("request_id") == "p"; });
            };
            return pinged(sender) && pinged(other);
        }));
        int replies = 0;
        // Answers are told apart by their request id, because the ping's answer lies in the same
        // list.
        for (const QJsonObject& fr : sender.frames) replies += fr.value("request_id").toString() == id;
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(other.count(100), c.pushes);
        EXPECT_EQ(sender.count(100), 0);
        // Every case expects at least one reply, so refuse alone decides whether an entry is due.
        // In the 500 case refuse is false: one entry is expected, with 0 pushes and 500 as the
        // answered code. Where no code is scripted, value_or supplies the usual 200.
        const bool made = c.replies > 0 && !f.refuse;
        ASSERT_EQ(accepted.size(), made ? 1 : 0);
        if (made) {
            EXPECT_EQ(accepted.first().deviceId, "device-a");
            EXPECT_EQ(accepted.first().requestId, id);
            EXPECT_EQ(accepted.first().request, request);
            EXPECT_EQ(accepted.first().pushes, c.pushes);
            EXPECT_EQ(accepted.first().answered, f.code.value_or(200));
        }
    }
}

// A link's task makes a note on the server: the user's other devices are
// pushed it as a new note under extraction, once, and the sender is not.
TEST_F(DevWsFaultTest, AParseTaskTellsTheOtherDevicesOfItsNewNoteOnce) {
    DevParse parse(*server);
    parse.setHold(true);
    Peer sender, other;
    open(sender, "device-a");
    open(other, "device-b");
    const QJsonArray content{QJsonObject{{"insert", "看 https://video.example.com/v/1"}}};
    const QString request = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"unique_id", "n1"}, {"content", content}}).toJson(QJsonDocument::Compact));
    // Both tasks name the same note n1. The first makes it, the second meets a note that already
    // exists, which is what the single expected push depends on.
    for (const char* id : {"t1", "t2"}) {
        sender.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
            {"event", "parse_task"}, {"request_id", id}, {"request", request}}).toJson()));
        sender.socket->sendTextMessage(R"({"event":"ping","request_id":"p"})");
        other.socket->sendTextMessage(R"({"event":"ping","request_id":"p"})");
        ASSERT_TRUE(waitUntil([&] {
            auto pings = [](const Peer& p) {
                return std::count_if(p.frames.begin(), p.frames.end(), [](const QJsonObject& f) { return f.value("request_id") == "p"; });
            };
            // The frames are not cleared between the two tasks, so the wait is for one ping answer
            // on each connection after t1 and for two on each after t2.
            return pings(sender) == pings(other) && pings(sender) == (QLatin1String(id) == "t1" ? 1 : 2);
        }));
    }
    EXPECT_EQ(sender.count(100), 0);
    ASSERT_EQ(other.count(100), 1) << "the task started again on a known note is no new note";
    QJsonObject pushed;
    for (const QJsonObject& f : other.frames)
        if (f.value("code").toInt() == 100) pushed = f;
    EXPECT_EQ(pushed.value("event").toString(), "sync_insert_block");
    // The content field of a push is itself JSON text, so it is parsed a second time to reach the
    // note.
    const QJsonObject block = QJsonDocument::fromJson(pushed.value("content").toString().toUtf8()).object();
    EXPECT_EQ(block.value("unique_id").toString(), "n1");
    EXPECT_EQ(block.value("content").toArray(), content);
    EXPECT_EQ(block.value("type").toInt(), 1);
    EXPECT_EQ(block.value("status").toInt(), 1);
    EXPECT_EQ(block.value("share_parse_task_status").toInt(), 1);
    EXPECT_GT(block.value("create_time").toDouble(), 0);
}

// A note deleted for good stays only as a tombstone (status -1) that pulls
// serve to the other devices: no later request of any device brings it
// back. An edit, a flag or a restore of it is answered that the service
// does not hold it, a replayed first upload that it was left as it is, a
// second deletion for good that it is done; tag requests pass it by.
TEST_F(DevWsFaultTest, ANoteDeletedForGoodIsBroughtBackByNoRequest) {
    DevNoteUpload upload(*server);
    Peer peer;
    open(peer, "device-a");
    int round = 0;
    // Sends one event and returns the code of its answer, so the requests of this test run
    // strictly one after another. The ids q1, q2 and so on never repeat, which is why old frames
    // can stay in the list. A code of 0 stands for no answer yet.
    auto send = [&](const char* event, const QJsonObject& request) {
        const QString id = QStringLiteral("q%1").arg(++round);
        peer.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
            {"event", event}, {"request_id", id},
            {"request", QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))}}).toJson()));
        int code = 0;
        EXPECT_TRUE(waitUntil([&] {
            for (const QJsonObject& f : peer.frames)
                if (f.value("request_id").toString() == id) code = f.value("code").toInt();
            return code != 0;
        }));
        return code;
    };
    const QJsonArray content{QJsonObject{{"insert", "买菜 #t\n"}}};
    const QJsonObject note{{"unique_id", "n1"}, {"content", content}, {"type", 1}, {"status", 2},
                           {"create_time", 1690000000},
                           {"block_tags", QJsonArray{QJsonObject{{"name", "t"}, {"action", 1}}}}};
    // The note has to be taken first and then deleted for good; if either step failed, the cases
    // below would be refused for the wrong reason, so the test stops.
    ASSERT_EQ(send("upload_block", note), 200);
    ASSERT_EQ(send("update_status", {{"unique_id", "n1"}, {"status", -1}}), 200);
    // Looks the note up in the store instead of trusting an answer. A note that is no longer
    // listed gives an empty object, which differs from the tombstone and so fails the comparison
    // as well.
    auto stored = [&] {
        for (const QJsonValue& v : server->store().notes(QString::fromLatin1(kUserId), 0, 0, 100))
            if (v.toObject().value("unique_id") == "n1") return v.toObject();
        return QJsonObject{};
    };
    const QJsonObject tombstone = stored();
    ASSERT_EQ(tombstone.value("status").toInt(), -1);
    struct Case {
        const char* event;
        QJsonObject request;
        int code;
    };
    const QJsonArray edited{QJsonObject{{"insert", "edited\n"}}};
    // The cases run in order against the same tombstone. The tag requests are the subtle ones:
    // update_tag brings new content for n1 and is answered 200, yet that content must not reach
    // the note.
    const Case cases[] = {
        {"update_block", {{"unique_id", "n1"}, {"content", edited}, {"status", 1}, {"attachment", QJsonArray{}}}, 404},
        {"update_content", {{"unique_id", "n1"}, {"content", edited}}, 404},
        {"update_status", {{"unique_id", "n1"}, {"status", 1}}, 404},
        {"update_status", {{"unique_id", "n1"}, {"status", 2}}, 404},
        {"update_collect", {{"unique_id", "n1"}, {"is_collect", 1}}, 404},
        {"upload_block", note, 423},
        {"update_status", {{"unique_id", "n1"}, {"status", -1}}, 200},
        {"update_tag", {{"old_name", "t"}, {"new_name", "u"}, {"block_content", QJsonArray{QJsonObject{{"unique_id", "n1"}, {"content", edited}}}}}, 200},
        {"delete_tag", {{"name", "u"}, {"is_only_delete", 0}}, 200},
        {"delete_tag", {{"name", "t"}, {"is_only_delete", 0}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + QJsonDocument(c.request).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(send(c.event, c.request), c.code);
        // The whole object is compared and not just its status, so a request that slipped new
        // content, a flag or another time into the tombstone would show here.
        EXPECT_EQ(stored(), tombstone);
    }
}

TEST_F(DevServerControlTest, AnHttpFaultMayLetItsFirstRequestsThrough) {
    DevHttpFault f;
    f.pathPrefix = "/v1/pull/block";
    f.after = 1;
    f.remaining = 1;
    // This sets the HTTP status of the answer. The code member used for the tag pulls below is a
    // different setting, which goes into the answer's envelope.
    f.status = 500;
    server->addHttpFault(f);
    QList<int> statuses;
    for (int page = 1; page <= 3; ++page) {
        // Without the common headers: a 400, unless the fault answers.
        const QNetworkRequest req(QUrl(server->httpBase() + QStringLiteral("/v1/pull/block?page=%1").arg(page)));
        QNetworkReply* reply = nam.get(req);
        ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
    }
    // The first request passes, the second gets the fault, which is then spent.
    EXPECT_EQ(statuses, (QList<int>{400, 500, 400}));
}

TEST_F(DevServerControlTest, ControlRoutesNeedTheKeyAndALoopbackHost) {
    const QByteArray key = server->controlKey().toLatin1();
    // The cases below cut this key to 63 characters or lengthen it to 65, so they rely on its
    // size.
    ASSERT_EQ(key.size(), 64);
    // This server is never started: its key already exists once it is constructed.
    DevServer other;
    EXPECT_NE(other.controlKey(), server->controlKey()) << "each server makes its own";
    const QByteArray port = QByteArray::number(portOf(server->httpBase()));
    struct Case {
        QByteArray host;  // empty: no Host header
        QByteArray key;   // empty: no key header
        int status;
    };
    QByteArray wrongKey = key;
    // Changes one character and keeps the length. A key starting with 'a' now starts with 'b', and
    // any other key with 'a', so the result differs from the real key whatever was generated.
    wrongKey[0] = wrongKey[0] == 'a' ? 'b' : 'a';
    // The accepted hosts are the loopback names, with or without a port and in any letter case.
    // The refused ones only look similar: a loopback name at the start of a longer host or before
    // an @, a colon with no port after it, an IPv6 address lacking one or both brackets, and
    // 0.0.0.0. Host and key are varied separately, so each 403 has one cause.
    const QList<Case> cases{
        {"127.0.0.1:" + port, key, 200},
        {"localhost", key, 200},
        {"LocalHost:" + port, key, 200},
        {"[::1]:" + port, key, 200},
        {"[::1]", key, 200},
        {"127.0.0.1:" + port, {}, 403},
        {"127.0.0.1:" + port, wrongKey, 403},
        {"127.0.0.1:" + port, key.left(63), 403},
        {"127.0.0.1:" + port, key + "0", 403},
        {{}, key, 403},
        {"attacker.example:" + port, key, 403},
        {"127.0.0.1.attacker.example", key, 403},
        {"localhost.attacker.example:" + port, key, 403},
        {"127.0.0.1:" + port + "@attacker.example", key, 403},
        {"localhost:", key, 403},
        {"[::1", key, 403},
        {"::1", key, 403},
        {"0.0.0.0:" + port, key, 403},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A user id of its own for each case, u-case-1 and onwards, lets the store show whether
        // this very request got through.
        const QByteArray userId = "u-case-" + QByteArray::number(++n);
        QList<QByteArray> headers{"Content-Type: application/json"};
        if (!c.host.isEmpty()) headers << "Host: " + c.host;
        if (!c.key.isEmpty()) headers << QByteArray(DevServer::kControlKeyHeader) + ": " + c.key;
        const QByteArray body = R"({"user_id":")" + userId + R"(","phone":"13900000000","token":"t-)" + userId + R"("})";
        EXPECT_EQ(rawStatus(portOf(server->httpBase()), rawPost("/__control/user", headers, body)), c.status)
            << c.host.toStdString() << " / " << c.key.size();
        // The status alone is not enough: a refused request must also have left no user behind,
        // and an accepted one must have made its user.
        EXPECT_EQ(server->store().user(QString::fromLatin1(userId)).has_value(), c.status == 200) << c.host.toStdString();
    }
}

TEST_F(DevServerControlTest, ThePortsFileHoldsTheKeyForItsOwnerAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("devserver.ports");
    {
        QFile stale(path);  // an earlier run's file, readable by all
        // The file object lives in its own block so that it is flushed and closed before the
        // server writes to the same path.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("PARVOK_HTTP_BASE=http://127.0.0.1:1\n");
        stale.setPermissions(stale.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    ASSERT_TRUE(server->writePortsFile(path));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // All six bits for group and others must be clear, although the stale file allowed both to
    // read. Writing into the old file without changing its permissions would fail here.
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(path).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The final line break is trimmed first, or split would add an empty fifth element. The list
    // is compared whole, so the order of the lines counts and an extra line fails.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    EXPECT_EQ(lines, (QList<QByteArray>{"PARVOK_HTTP_BASE=" + server->httpBase().toUtf8(),
                                        "PARVOK_WS_URL=" + server->wsUrl().toUtf8(),
                                        "PARVOK_OSS_HOST=" + server->ossHost().toUtf8(),
                                        "PARVOK_DEVSERVER_CONTROL_KEY=" + server->controlKey().toUtf8()}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"devserver.ports"}) << "no temporary file is left";
    EXPECT_FALSE(server->addressesText().contains(server->controlKey().toUtf8())) << "what the program prints";
}

// A set code makes the route answer its envelope with that code and no data,
// the pulls in their protobuf form.
TEST_F(DevServerControlTest, AFaultCodeAnswersTheNextPullsWithThatCodeAndNoData) {
    // Gives the third pull a tag to return. Its list of one then shows that the fault was used up
    // after two answers, and the first two pulls had something to withhold.
    server->store().putTag(kUserId, {{"name", "工作"}, {"update_time", 1711334300}});
    EXPECT_TRUE(control("POST", "http-fault", {{"path", "/v1/pull/tag"}, {"remaining", 2}, {"code", 500}})
                    .object().value("ok").toBool());
    QList<std::optional<APIResponse>> replies;
    for (int i = 0; i < 3; ++i) {
        DioManager::getInstance().getProtobufData("/v1/pull/tag", {{"page", 1}, {"page_size", 299}},
                                                  UploadMaxTimeType::tag, &owner,
                                                  [&](std::optional<APIResponse> r) { replies << r; });
        // Waiting for each answer before the next request keeps replies in the order of the
        // requests, so the index below says which pull it was.
        ASSERT_TRUE(waitUntil([&] { return replies.size() == i + 1; }));
    }
    for (int i = 0; i < 2; ++i) {
        // An answer with a fault code is still a readable envelope: the client gets a response
        // without data, not an empty optional.
        ASSERT_TRUE(replies[i].has_value()) << i;
        EXPECT_FALSE(replies[i]->hasData) << i;
    }
    ASSERT_TRUE(replies[2].has_value());
    EXPECT_TRUE(replies[2]->hasData);
    EXPECT_EQ(replies[2]->tags.size(), 1);
}

// The object store's form parser meets broken forms: each is refused with 400
// and the server goes on answering.
TEST_F(DevServerControlTest, MalformedMultipartFormsGetA400) {
    // The object store listens on a port of its own, so the forms go to its baseUrl and not to the
    // server's API port.
    DevObjectStore store(*server);
    ASSERT_TRUE(store.listen());
    const QByteArray type = "Content-Type: multipart/form-data; boundary=b";
    // One well-formed part. Its first five characters are the delimiter line with its line break,
    // so mid(5) lets a case put another delimiter in front, and chopped(2) takes off the final
    // line break to leave the form ending right after "value".
    const QByteArray named = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue\r\n";
    struct Case {
        const char* what;
        QByteArray contentType;
        QByteArray body;
    };
    // Most cases break a single thing. A header ending in name=" has an opening quote with nothing
    // behind it, so there is no closing quote to strip. MIME allows a boundary of at most 70
    // characters, so 71 is the first length over the limit; that case uses its long boundary
    // correctly in the body, which leaves the length as the only reason to refuse it.
    const QList<Case> cases{
        {"an empty quoted name", type, "--b\r\nContent-Disposition: form-data; name=\"\r\n\r\nx\r\n--b--\r\n"},
        {"an unclosed name", type, "--b\r\nContent-Disposition: form-data; name=\"OSSAccessKeyId\r\n\r\nx\r\n--b--\r\n"},
        {"an empty quoted file name", type,
         "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"\r\n\r\nx\r\n--b--\r\n"},
        {"a lone quote", type, "--b\r\nContent-Disposition: form-data; name=\"\"\"\r\n\r\nx\r\n--b--\r\n"},
        {"no boundary", "Content-Type: multipart/form-data", named + "--b--\r\n"},
        {"an empty boundary", "Content-Type: multipart/form-data; boundary=", named + "--b--\r\n"},
        {"an unclosed quoted boundary", "Content-Type: multipart/form-data; boundary=\"b", named + "--b--\r\n"},
        {"a boundary of 71 characters", "Content-Type: multipart/form-data; boundary=" + QByteArray(71, 'b'),
         "--" + QByteArray(71, 'b') + "\r\n" + named.mid(5) + "--" + QByteArray(71, 'b') + "--\r\n"},
        {"no delimiter in the body", type, "just text"},
        {"part headers that never end", type, "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n--b--\r\n"},
        {"junk after the delimiter", type, "--bX\r\n" + named.mid(5) + "--b--\r\n"},
        {"no closing delimiter", type, named.chopped(2)},
        {"an empty body", type, ""},
        {"no content type", "X-Nothing: 1", named + "--b--\r\n"},
        {"not a form", "Content-Type: text/plain", named + "--b--\r\n"},
    };
    const quint16 port = portOf(store.baseUrl());
    for (const Case& c : cases)
        EXPECT_EQ(rawStatus(port, rawPost("/upload", {"Host: 127.0.0.1", c.contentType}, c.body)), 400) << c.what;

    // A whole form whose file name holds quotes and semicolons of its own
    // parses; it is then refused for its made-up access key.
    QByteArray form;
    for (const char* name : {"OSSAccessKeyId", "callback", "key", "policy", "signature"})
        form += "--b\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\nx\r\n";
    form += "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"b;c.txt\"\r\n\r\nbytes\r\n--b--\r\n";
    // The boundary is quoted here and properly closed, so it means the same b as the bare form. A
    // 403 in place of the 400 above shows that the parser got through the whole form.
    EXPECT_EQ(rawStatus(port, rawPost("/upload", {"Host: 127.0.0.1", "Content-Type: multipart/form-data; boundary=\"b\""}, form)),
              403);
}

TEST_F(DevServerControlTest, RequestsWithoutTheCommonHeadersOrWithAnExpiredTokenAreRefused) {
    // A plain request from Qt carries none of the client's own headers, so this is refused for its
    // form, before any question of the token.
    QNetworkReply* bare = nam.get(QNetworkRequest(QUrl(server->httpBase() + "/v1/user/info")));
    ASSERT_TRUE(waitUntil([bare] { return bare->isFinished(); }));
    EXPECT_EQ(bare->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    bare->deleteLater();

    // Stores the same token again, this time as expired. The client goes on sending it unchanged,
    // so the refusal comes from the server's state alone.
    server->store().putToken(kToken, kUserId, true);
    bool done = false;
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [&](const QJsonValue&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The request still finishes through its normal callback, and the client reports the invalid
    // token exactly once.
    EXPECT_EQ(tokenInvalidCount, 1);
}

}  // namespace

namespace {

// The sign-in routes as the client calls them; codes are collected instead
// of being written to the server's log.
class DevServerSignInTest : public DevServerControlTest {
protected:
    // The base SetUp has to come first: the lines after it use the server and take away the stored
    // token.
    void SetUp() override {
        DevServerControlTest::SetUp();
        server->signIn().setCodeSink([this](const QString& phone, const QString& code) { sent << phone + ":" + code; });
        // These requests go out signed out.
        AppStorageUtil::remove(QStringLiteral("authToken"));
    }
    struct Reply {
        QJsonValue data;
        std::optional<int> code;
        QString msg;
    };
    // Posts a form and returns once it has finished. The first callback fills data and ends the
    // wait; the one in HttpOptions fills code and msg when the service refuses, and data is then
    // null. Both write to locals of this function, so they must have run before it returns, which
    // the wait sees to.
    Reply post(const QString& path, const QJsonObject& body) {
        Reply reply;
        bool done = false;
        DioManager::getInstance().postFormThen(
            path, body, &owner, [&](const QJsonValue& v) { reply.data = v; done = true; },
            HttpOptions{[&](std::optional<int> c, const QString& m) { reply.code = c; reply.msg = m; }, false});
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return reply;
    }
    // Asks for a code over the route but reads it from the server's sign-in object, since the
    // route's answer is only checked for being there. A phone without a code gives an empty
    // string, which callers must not mistake for one.
    QString requestCode(const QString& phone) {
        const Reply r = post("/v1/user/sms/code", {{"phone", phone}});
        EXPECT_FALSE(r.data.isNull()) << phone.toStdString();
        return server->signIn().lastCode(phone).value_or(QString());
    }
    Reply signIn(const QString& phone, const QString& code) {
        return post("/v1/user/login", {{"phone", phone}, {"sms_code", code}, {"Source", ""}, {"os_version", "Linux"},
                                       {"dpi", "1920-1080*100%"}});
    }
    QStringList sent;
};

TEST_F(DevServerSignInTest, ACodeIsMadePerRequestForMobileNumbersOnlyAndReadableFromTheControlSurface) {
    // Each entry breaks the mobile number form in its own way: a start of 128, ten digits, twelve
    // digits, a letter in the last place, and nothing at all.
    for (const char* bad : {"12800000000", "1380000000", "138000000001", "1380000000a", ""}) {
        const Reply r = post("/v1/user/sms/code", {{"phone", bad}});
        EXPECT_TRUE(r.data.isNull()) << bad;
        // An empty optional is also unequal to 100, so this rules out success without asking for a
        // particular error code.
        EXPECT_NE(r.code, 100) << bad;
        EXPECT_FALSE(r.msg.isEmpty()) << bad;
    }
    EXPECT_TRUE(sent.isEmpty());
    // The refused numbers included no code for this phone, so the control route has nothing to
    // show yet and says so with ok set to false.
    EXPECT_EQ(control("GET", "sms-code?phone=13900000000").object().value("ok"), QJsonValue(false));

    const QString code = requestCode("13900000000");
    EXPECT_TRUE(QRegularExpression("^\\d{4}$").match(code).hasMatch()) << code.toStdString();
    // Comparing the whole list shows that one request sends one code, and that it went to the
    // phone that asked.
    EXPECT_EQ(sent, QStringList{"13900000000:" + code});
    EXPECT_EQ(control("GET", "sms-code?phone=13900000000").object().value("code").toString(), code);
}

TEST_F(DevServerSignInTest, ACodeSignsInOnceWithAFreshTokenTheOtherRoutesAccept) {
    // A phone never seen before gets an account of its own.
    const QString code = requestCode("13900000000");
    const Reply first = signIn("13900000000", code);
    ASSERT_TRUE(first.data.isObject());
    const QJsonObject user = first.data.toObject();
    for (const char* key : {"user_id", "token", "register_time", "user_name", "avatar", "namespace", "lastUpdataTime",
                            "tagLastUpdataTime", "is_fill_portrait", "is_show_portrait"})
        EXPECT_TRUE(user.contains(key)) << key;
    const QString userId = user.value("user_id").toString();
    const QString token = user.value("token").toString();
    EXPECT_FALSE(userId.isEmpty());
    // The new phone must not end up in the account the fixture has already seeded.
    EXPECT_NE(userId, kUserId);
    QString tokenUser;
    // tokenState also writes the token's owner to tokenUser, so this shows both that the token is
    // valid and whose it is.
    EXPECT_EQ(server->store().tokenState(token, &tokenUser), DevStore::TokenState::valid);
    EXPECT_EQ(tokenUser, userId);

    // The same code again, a wrong one and none at all are refused in Chinese.
    for (const QString& again : {code, QStringLiteral("0000") == code ? QStringLiteral("1111") : QStringLiteral("0000"),
                                 QString()}) {
        // The first entry is the code just spent. The second is 0000, or 1111 should the real code
        // happen to be 0000, so it is wrong in every run. The last is a null string.
        const Reply refused = signIn("13900000000", again);
        EXPECT_TRUE(refused.data.isNull());
        ASSERT_TRUE(refused.code.has_value());
        EXPECT_NE(*refused.code, 100);
        // The range spans the common Chinese characters, so a single one anywhere in the message
        // is enough.
        EXPECT_TRUE(refused.msg.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << refused.msg.toStdString();
    }

    // The token works on the other routes.
    AppStorageUtil::put(QStringLiteral("authToken"), token);
    bool done = false;
    QJsonValue info;
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [&](const QJsonValue& v) { info = v; done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(info.toObject().value("user_id").toString(), userId);

    // The next sign-in of that phone reaches the same account, with a new token.
    const Reply second = signIn("13900000000", requestCode("13900000000"));
    // The three refused tries above stay below the limit of five, so this phone could still be
    // given another code.
    EXPECT_EQ(second.data.toObject().value("user_id").toString(), userId);
    EXPECT_NE(second.data.toObject().value("token").toString(), token);
}

TEST_F(DevServerSignInTest, ASeededPhoneSignsInToItsUserAndASeededCodeWorksOnce) {
    const Reply seeded = signIn("13800000000", requestCode("13800000000"));
    EXPECT_EQ(seeded.data.toObject().value("user_id").toString(), kUserId);

    // The last argument presets a code for the phone, so the first sign-in needs no request for
    // one. It is spent by that sign-in like an issued code, and the second attempt gets no data.
    ASSERT_TRUE(server->seedUser({"u-preset", "13700000000", "ns", "预置", "", 0}, "tok-preset", "2468"));
    EXPECT_EQ(signIn("13700000000", "2468").data.toObject().value("user_id").toString(), "u-preset");
    EXPECT_TRUE(signIn("13700000000", "2468").data.isNull());
}

// Four digits fall to guessing without limits: a code lives 5 minutes on the
// installed clock and dies with the fifth wrong try; a fresh code then works.
TEST_F(DevServerSignInTest, ACodeExpiresAfterFiveMinutesAndIsVoidAfterFiveWrongTries) {
    // From here on time moves only when the test calls advance, so the lifetime can be tested to
    // the millisecond.
    test::ScopedManualClock clock;
    struct Case {
        const char* what;
        qint64 waitMs;
        int wrongTries;
        bool signsIn;
    };
    // The lifetime excludes its end: one millisecond before it the code still works, at exactly
    // kCodeLifetimeMs it does not. The last case comes close to both limits at once and still
    // signs in, so age and wrong tries are judged separately.
    const QList<Case> cases{
        {"just within its lifetime", DevSignIn::kCodeLifetimeMs - 1, 0, true},
        {"at the end of its lifetime", DevSignIn::kCodeLifetimeMs, 0, false},
        {"long after", 24 * 60 * 60 * 1000, 0, false},
        {"after four wrong tries", 0, 4, true},
        {"after five wrong tries", 0, 5, false},
        {"after four wrong tries and most of its lifetime", DevSignIn::kCodeLifetimeMs - 1, 4, true},
    };
    DevSignIn& signIn = server->signIn();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wrong tries are counted by phone, so every case gets its own. The number is padded to
        // four digits: case 1 becomes 13900000001, which has the eleven digits a mobile number
        // needs.
        const QString phone = QString("1390000%1").arg(++n, 4, 10, QChar('0'));
        const auto code = signIn.issueCode(phone);
        ASSERT_TRUE(code);
        const QString wrong = *code == "0000" ? "1111" : "0000";
        // The wrong tries come before the clock moves, while the code is still alive, so they
        // count against a working code.
        for (int i = 0; i < c.wrongTries; ++i) {
            const auto refused = signIn.signIn(phone, wrong);
            EXPECT_FALSE(refused.user);
            EXPECT_FALSE(refused.error.isEmpty());
        }
        clock.clock.advance(c.waitMs);
        const auto result = signIn.signIn(phone, *code);
        EXPECT_EQ(result.user.has_value(), c.signsIn);
        if (!c.signsIn) {
            EXPECT_TRUE(result.error.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << result.error.toStdString();
            // Spent tries are the phone's: a fresh code comes only once a lifetime has passed.
            if (c.wrongTries >= DevSignIn::kMaxWrongTries) {
                // In the case of five wrong tries no time has passed, so a new code is refused
                // here. Only after the advance below can the phone ask again.
                EXPECT_FALSE(signIn.issueCode(phone));
                clock.clock.advance(DevSignIn::kCodeLifetimeMs);
            }
            // After mere expiry a fresh code is available at once. After five wrong tries it is
            // available only because of the advance above.
            const auto fresh = signIn.issueCode(phone);
            ASSERT_TRUE(fresh);
            EXPECT_TRUE(signIn.signIn(phone, *fresh).user);
        }
    }
    // A code seeded ahead of time follows the same lifetime.
    ASSERT_TRUE(server->seedUser({"u-preset", "13700000000", "ns", "预置", "", 0}, "tok-preset", "2468"));
    clock.clock.advance(DevSignIn::kCodeLifetimeMs);
    EXPECT_FALSE(signIn.signIn("13700000000", "2468").user);
}

// Another local user guessing a code: asking for a fresh code after each
// few wrong tries gives no more guesses. Five wrong tries over any number of
// codes end the phone's guessing (the right code then fails too), and the
// code route refuses until a code's lifetime has passed.
TEST_F(DevServerSignInTest, FreshCodesGiveAGuesserNoMoreThanFiveTries) {
    test::ScopedManualClock clock;
    const QString phone = "13911112222";
    int refusedTries = 0;
    // A count kept for each code would stand at 1 after the last batch. The refusal below
    // therefore shows that the tries add up over the phone's codes: 2 + 2 + 1 = 5.
    for (int tries : {2, 2, 1}) {
        const QString code = requestCode(phone);
        ASSERT_FALSE(code.isEmpty());
        const QString wrong = code == "0000" ? "1111" : "0000";
        // A refused try has no data object, so the negation adds 1 for it and 0 for a sign-in that
        // went through.
        for (int i = 0; i < tries; ++i) refusedTries += !signIn(phone, wrong).data.isObject();
    }
    EXPECT_EQ(refusedTries, 5) << "two codes of two tries, and the third code's first try";
    const Reply again = post("/v1/user/sms/code", {{"phone", phone}});
    EXPECT_TRUE(again.data.isNull());
    EXPECT_EQ(again.code, 1003);
    EXPECT_TRUE(again.msg.contains(QStringLiteral("次数过多"))) << again.msg.toStdString();
    const QString last = server->signIn().lastCode(phone).value_or(QString());
    EXPECT_FALSE(signIn(phone, last).data.isObject()) << "the last code died with the fifth wrong try";

    // Once a full lifetime has passed, the phone's count no longer stands in the way and the
    // ordinary path works again.
    clock.clock.advance(DevSignIn::kCodeLifetimeMs);
    const QString fresh = requestCode(phone);
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_TRUE(signIn(phone, fresh).data.isObject());
}

TEST_F(DevServerSignInTest, CodesStayOutOfTheJournalAndTheStoreFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("state.db");
    DevServer onDisk;
    ASSERT_TRUE(onDisk.start(file));
    onDisk.signIn().setCodeSink({});
    ASSERT_TRUE(onDisk.seedUser({"u-disk", "13600000000", "ns", "磁盘", "", 0}, "tok-disk", "9753"));
    // The client takes its base address from this variable, so the sign-in below goes to onDisk
    // and not to the fixture's server. The journal checked afterwards is therefore that of onDisk.
    qputenv("PARVOK_HTTP_BASE", onDisk.httpBase().toUtf8());
    EXPECT_TRUE(signIn("13600000000", "9753").data.isObject());

    const auto journal = onDisk.store().received(QStringLiteral("api"));
    ASSERT_EQ(journal.size(), 1);
    // The request is kept in the journal with its other fields, while the code in it is masked
    // before it is stored.
    EXPECT_EQ(QJsonDocument::fromJson(journal[0].body).object().value("sms_code").toString(), "***");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The digits are searched with a closing quote, as they would end a JSON string. The four
    // digits alone could also turn up inside an unrelated id or time.
    EXPECT_FALSE(f.readAll().contains("9753\""));
}

TEST(DevStoreFile, CodesKeptByEarlierVersionsAreDroppedOnOpen) {
    QTemporaryDir dir;
    const QByteArray file = dir.filePath("old.db").toUtf8();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    // Builds the table by hand with an sms_code column and one user who still has a code in it, so
    // that opening the store has something to clear.
    sqlite3_exec(db,
                 "CREATE TABLE users(user_id TEXT PRIMARY KEY, phone TEXT, sms_code TEXT, namespace TEXT,"
                 " user_name TEXT, avatar TEXT, register_time INTEGER);"
                 "INSERT INTO users VALUES('u1','13800000000','654321','ns','n','',0);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    {
        // The block closes the store before the file is opened again directly, so the query below
        // reads what was really written to it.
        DevStore store;
        ASSERT_TRUE(store.open(QString::fromUtf8(file)));
        // Only the code is dropped: the user's row stays and can still be found by phone.
        EXPECT_EQ(store.userIdByPhone("13800000000"), QStringLiteral("u1"));
    }
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // The column itself has to be there still, or the statement would not prepare and the step
    // below would give no row. The value is cleared and the table keeps its layout.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM users WHERE sms_code IS NOT NULL", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    // SQLite will not close a connection that still has an open statement, so the statement is
    // finalized first.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A server started again on its file serves every object it took before:
// the addresses in the notes stay good across restarts of ./run.sh.
TEST(DevStoreFile, TheObjectStoresFilesOutliveARestart) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.db"));
    const QString key = QStringLiteral("local-user/f1/lake.png");
    {
        DevServer server;
        ASSERT_TRUE(server.start(file));
        // Built on the server by reference and declared after it, so it is destroyed first at the
        // end of the block. The server then goes too, and the second one opens the file with
        // nothing left from the first in memory.
        DevObjectStore objects(server);
        objects.putObject(key, QByteArray("picture bytes"));
    }
    DevServer server;
    ASSERT_TRUE(server.start(file));
    DevObjectStore objects(server);
    EXPECT_TRUE(objects.hasObject(key));
    EXPECT_EQ(objects.object(key), QByteArray("picture bytes"));
    // The picture is found once, so reading the file back neither loses nor doubles an entry.
    EXPECT_EQ(objects.objectCount(), 1);
}

}  // namespace

// The service's text after a tag's removal or rename must be the one a device
// makes of the same note, or the two end a space apart.
TEST(DevSyncTagItems, TheServiceChangesTagItemsAsTheClientDoes) {
    // Builds one note item the way a tag is stored: the # belongs to the inserted text, while
    // changeTagItems and renameTagItems are given the name without it.
    auto tag = [](const char* name) {
        return QJsonObject{{"insert", QStringLiteral("#") + name}, {"attributes", QJsonObject{{"type", "tag"}}}};
    };
    auto text = [](const char* insert) { return QJsonObject{{"insert", insert}, {"attributes", QJsonObject{{"type", "text"}}}}; };
    const QJsonObject link{{"insert", "https://a.example"}, {"attributes", QJsonObject{{"type", "link"}}}};
    // added is the tag's new name; an empty one stands for removal.
    struct Case {
        const char* name;
        QJsonArray ops;
        const char* added;
    };
    // No expected text is written here: both implementations get the same items and have to agree.
    // The cases differ in what stands beside the tag, because the space next to it is where two
    // removals could part ways. In the last one t becomes r and the space after it is meant to
    // stay.
    const Case cases[] = {
        {"a tag between words", {text("买菜 "), tag("t"), text(" 明天\n")}, ""},
        {"a tag at the end", {text("买菜 "), tag("t"), text("\n")}, ""},
        {"empty items after the tag", {tag("t"), text(""), text(" 明天\n")}, ""},
        {"a link after the tag", {tag("t"), link, text("\n")}, ""},
        {"only empty items after it", {text("a "), tag("t"), text("")}, ""},
        {"the tag twice", {tag("t"), text(" x "), tag("t"), text(" y\n")}, ""},
        {"another tag kept", {tag("u"), text(" "), tag("t"), text(" z\n")}, ""},
        {"a rename keeps the space", {text("买菜 "), tag("t"), text(" 明天\n")}, "r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        std::optional<QList<ContentItem>> items = contentItemsOf(QVariant(c.ops.toVariantList()), &error);
        ASSERT_TRUE(items) << error.toStdString();
        // The client's side changes its items in place, while the service's side returns a new
        // list and leaves c.ops as it was.
        ContentUtils::changeTagItems(*items, QStringLiteral("t"), QString::fromUtf8(c.added));
        auto json = [](const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); };
        // Comparing the JSON is stricter than comparing the text: the items must also be divided
        // in the same way and carry the same attributes. The order of keys cannot disturb it,
        // since QJsonObject keeps its keys sorted.
        EXPECT_EQ(json(DevSync::renameTagItems(c.ops, QStringLiteral("t"), QString::fromUtf8(c.added))),
                  json(contentToJson(*items)));
    }
}
