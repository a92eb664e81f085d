/*
 * Drives the DioManager singleton against a local test server and checks what a caller gets back:
 * results, fail callbacks, toasts, sign-in expiry, progress, files on disk and log lines. Most
 * tests queue a fault on the server, start a request with owner as its context, wait for the
 * completion, then compare what was recorded. The completion is expected to run after a failure
 * too, with a null value, so it marks the end of a call while fail carries the reason. The server,
 * toasts and counters belong to the fixture and gather over a test, so steps that compare them
 * again clear them first.
 */
#include "config/global.h"
#include "http/dio_manager.h"
#include "support/log_capture.h"
#include "transport_fixture.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

using test::waitUntil;

// What one call left behind. A null result is ambiguous on its own: finished tells a completion
// that delivered null from one that never ran.
struct Outcome {
    bool finished = false;
    QJsonValue result;
    // Counted, not flagged, so a failure reported twice shows up as 2.
    int failCalls = 0;
    // Also empty when fail ran without a code, so read it together with failCalls.
    std::optional<int> failCode;
    QString failMessage;
};

class HttpTest : public test::TransportTest {
protected:
    // Runs one JSON API call to completion.
    Outcome call(const std::function<void(DioManager&, Completion<QJsonValue>, HttpOptions)>& start, bool withFail,
                 bool withLoading) {
        // Both callbacks share ownership of the outcome. If the wait below gives up, a late
        // callback still writes to live memory and not to a finished stack frame.
        auto out = std::make_shared<Outcome>();
        HttpOptions options;
        options.withLoading = withLoading;
        // Without a handler options.fail stays empty, which is a case of its own: the client then
        // decides whether a failure is shown as a toast or passes silently.
        if (withFail) {
            options.fail = [out](std::optional<int> code, const QString& msg) {
                ++out->failCalls;
                out->failCode = code;
                out->failMessage = msg;
            };
        }
        start(DioManager::getInstance(), [out](const QJsonValue& v) {
            out->finished = true;
            out->result = v;
        }, options);
        // EXPECT is needed here because gtest's ASSERT macros only work in functions returning
        // void. After a timeout the caller still gets the outcome, with finished false.
        EXPECT_TRUE(waitUntil([out] { return out->finished; }));
        return *out;
    }
    Outcome get(const QString& path, bool withFail = true, bool withLoading = true) {
        return call([&](DioManager& d, Completion<QJsonValue> done, HttpOptions o) {
            d.executeGet(path, {}, &owner, done, o);
        }, withFail, withLoading);
    }
    // Replaces the faults set before, so in a loop no earlier case can answer for this one. Status
    // 0 stands for 200, which lets a table row name a status only where it matters.
    void answerWith(const QByteArray& body, const QByteArray& contentType = "text/plain", int status = 0) {
        server->clearHttpFaults();
        server->addHttpFault({"/v1/user/info", -1, false, false, 0, status ? status : 200, body, contentType});
    }
};

TEST_F(HttpTest, CommonHeadersGoToTheApiHostOnly) {
    Global::appVersion = QStringLiteral("1.2.3");
    ASSERT_TRUE(get(QStringLiteral("/v1/user/info")).result.isObject());
    const auto api = server->store().received(QStringLiteral("api"));
    // Must stop the test on a mismatch, since the next line reads element 0.
    ASSERT_EQ(api.size(), 1);
    const QJsonObject h = api[0].headers;
    EXPECT_EQ(h.value("source").toString(), "windows");
    EXPECT_EQ(h.value("appversion").toString(), "1.2.3");
    EXPECT_EQ(h.value("version").toString(), "1.2.3");
    EXPECT_EQ(h.value("token").toString(), kToken);
    EXPECT_EQ(h.value("device-id").toString(), kDeviceId);
    EXPECT_EQ(h.value("download-channel").toString(), "official");
    EXPECT_FALSE(h.value("timestamp").toString().isEmpty());
    // The value changes from run to run, so the two headers are compared with each other and not
    // with a constant.
    EXPECT_EQ(h.value("x-orvend-id"), h.value("timestamp"));
    EXPECT_EQ(h.value("content-type").toString(), "application/json");

    // An object-store post and a download link are third parties: no header of ours.
    server->putBlob("a.bin", "abc");
    bool posted = false, fetched = false;
    DioManager::getInstance().postFileThen(server->storeBase() + "/upload", {}, {{"key", "k1", {}, {}, {}}}, &owner,
                                           [&](const QJsonValue&) { posted = true; });
    // fetched turns true only for exactly "abc"; a failed or altered download leaves it false and
    // the wait below fails.
    DioManager::getInstance().download(server->storeBase() + "/files/a.bin", &owner,
                                       [&](const std::optional<QByteArray>& b) { fetched = b == QByteArray("abc"); });
    ASSERT_TRUE(waitUntil([&] { return posted && fetched; }));
    const auto store = server->store().received(QStringLiteral("store"));
    // Without this count, an empty list would let the loop below pass with nothing checked.
    ASSERT_EQ(store.size(), 2);
    for (const auto& r : store) {
        // QJsonObject keys are case-sensitive, so these names have to match the lower-case
        // spelling the server records, as used for the API request above.
        for (const char* name : {"token", "device-id", "appversion", "timestamp", "source"}) {
            EXPECT_FALSE(r.headers.contains(name)) << name << " went to " << r.path.toStdString();
        }
    }
}

// One reply of the server and what the caller must see of it. The code and message are compared
// only when failCalls is not zero.
struct ReplyCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    bool withFail;
    bool withLoading;
    QJsonValue result;  // null: no result
    int failCalls;
    std::optional<int> failCode;
    // Empty means the message is not compared, as in the network failure rows.
    QString failMessage;
    QStringList toasts;
    int tokenInvalid;
};

TEST_F(HttpTest, RepliesMapToResultsFailuresAndToasts) {
    const QString net = QStringLiteral("error:网络不稳定，请检查你的网络");
    const QByteArray text = "text/plain", json = "application/json";
    // The content type picks the path. {"code":-154} sent as text expires the sign-in and skips
    // fail, while the same body sent as JSON calls fail once with -154. Likewise, code 500 without
    // a handler is silent as text but shows "boom" when decoded, unless withLoading is false. A
    // status of 201 fails with 201 even though the body says code 100.
    const std::vector<ReplyCase> cases{
        {"null data is success", 0, text, R"({"code":100,"data":null})", true, true, "success", 0, {}, {}, {}, 0},
        {"data text holding a list", 0, text, R"({"code":100,"data":"[1,2]"})", true, true, QJsonArray{1, 2}, 0, {}, {}, {}, 0},
        {"data as an object", 0, json, R"({"code":100,"data":{"a":1}})", true, true, QJsonObject{{"a", 1}}, 0, {}, {}, {}, 0},
        {"-154 as text expires the sign-in", 0, text, R"({"code":-154,"msg":"过期"})", true, true, {}, 0, {}, {}, {}, 1},
        {"-151 as text expires the sign-in", 0, text, R"({"code":-151,"msg":"过期"})", false, true, {}, 0, {}, {}, {}, 1},
        {"-154 decoded is an ordinary failure", 0, json, R"({"code":-154,"msg":"过期"})", true, true, {}, 1, -154, "过期", {}, 0},
        {"text failure shows nothing", 0, text, R"({"code":500,"msg":"boom"})", false, true, {}, 0, {}, {}, {}, 0},
        {"decoded failure shows its message", 0, json, R"({"code":500,"msg":"boom"})", false, true, {}, 0, {}, {}, {"error:boom"}, 0},
        {"decoded failure, quietly", 0, json, R"({"code":500,"msg":"boom"})", false, false, {}, 0, {}, {}, {}, 0},
        {"failure goes to fail", 0, text, R"({"code":423,"msg":"no"})", true, true, {}, 1, 423, "no", {}, 0},
        {"empty text is a network failure", 0, text, "", true, true, {}, 1, -1, {}, {net}, 0},
        {"non-object text is a network failure", 0, text, "[1]", true, false, {}, 1, -1, {}, {}, 0},
        {"another 2xx status", 201, text, R"({"code":100})", true, true, {}, 1, 201, "Status", {}, 0},
        {"another 2xx status without fail", 201, text, R"({"code":100})", false, true, {}, 0, {}, {}, {"error:Status"}, 0},
        {"a bad status is a quiet transport failure", 500, text, "x", true, true, {}, 1, -1, {}, {}, 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts and the expiry counter add up over calls, so each row starts from zero.
        toasts.clear();
        tokenInvalidCount = 0;
        answerWith(c.body, c.contentType, c.status);
        const Outcome o = get(QStringLiteral("/v1/user/info"), c.withFail, c.withLoading);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.failCalls, c.failCalls);
        if (c.failCalls) {
            EXPECT_EQ(o.failCode, c.failCode);
            if (!c.failMessage.isEmpty()) {
                EXPECT_EQ(o.failMessage, c.failMessage);
            }
        }
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(tokenInvalidCount, c.tokenInvalid);
    }
}

TEST_F(HttpTest, DataTextThatIsNotJsonIsANetworkFailureOnlyForForms) {
    // The outer reply is valid JSON with the success code; only the text inside data cannot be
    // parsed.
    answerWith(R"({"code":100,"data":"{oops"})");
    const Outcome plain = call([&](DioManager& d, Completion<QJsonValue> done, HttpOptions o) {
        d.execute(QStringLiteral("/v1/user/info"), {}, &owner, done, o);
    }, true, true);
    EXPECT_TRUE(plain.result.isNull());
    // Through execute the broken data ends in a null result and nothing else: no fail call, no
    // toast.
    EXPECT_EQ(plain.failCalls, 0);
    EXPECT_TRUE(toasts.isEmpty());

    const Outcome form = call([&](DioManager& d, Completion<QJsonValue> done, HttpOptions o) {
        d.postFormThen(QStringLiteral("/v1/user/info"), {}, &owner, done, o);
    }, true, true);
    EXPECT_TRUE(form.result.isNull());
    EXPECT_EQ(form.failCalls, 1);
    EXPECT_EQ(form.failCode, -1);
    // isNull is stricter than isEmpty: the handler was given a null string, not an empty one.
    EXPECT_TRUE(form.failMessage.isNull());
    EXPECT_EQ(toasts, QStringList{"error:网络不稳定，请检查你的网络"});
}

TEST_F(HttpTest, VersionNoticeIsAnnouncedAndTheReplyStaysAFailure) {
    server->setVersionNotice("9.0.0", {{"version", "9.0.0"}, {"release_content", "新功能。修复"},
                                       {"is_required", 1}, {"download_url", "http://x/y.exe"}, {"extra", 1}});
    // Puts the client at 1.0.0, below the 9.0.0 of the notice.
    Global::appVersion = QStringLiteral("1.0.0");
    const Outcome o = get(QStringLiteral("/v1/user/info"));
    EXPECT_TRUE(o.result.isNull());
    // The notice does not replace the failure: the caller still gets a null result and code 403.
    EXPECT_EQ(o.failCode, 403);
    ASSERT_EQ(versionNotices.size(), 1);
    const QJsonObject notice = versionNotices[0].toJsonObject();
    // The "extra" field sent by the server must be gone. QJsonObject returns its keys sorted,
    // hence the alphabetical list.
    EXPECT_EQ(notice.keys(), (QStringList{"download_url", "is_required", "release_content", "version"}));
    EXPECT_EQ(notice.value("is_required").toInt(), 1);
}

TEST_F(HttpTest, TransportFailuresAnswerOnceWithMinusOne) {
    // The server closes the connection without a word.
    server->addHttpFault({"/v1/user/info", -1, true, false, 0, 0, std::nullopt, {}});
    Outcome o = get(QStringLiteral("/v1/user/info"));
    EXPECT_EQ(o.failCalls, 1);
    EXPECT_EQ(o.failCode, -1);
    EXPECT_EQ(toasts, QStringList{"error:网络不稳定，请检查你的网络"});

    // Nothing listens: a connection error.
    toasts.clear();
    // The address is copied first, because the server object no longer exists after the reset.
    const QString dead = server->storeBase();
    server.reset();
    // A full address is passed in place of a path. With withLoading false the same code -1
    // arrives, but without the toast seen above.
    o = get(dead + "/v1/user/info", true, false);
    EXPECT_EQ(o.failCode, -1);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(HttpTest, ReceiveTimeOutIsPerRequestAndDrivenByTheClock) {
    // Set up before the request starts, so that its time-out runs on this clock and not on real
    // time.
    test::ScopedManualClock clock;
    server->addHttpFault({"/v1/user/info", 1, false, true, 0, 0, std::nullopt, {}});
    // The call helper cannot be used here: it blocks until completion, while this test has to move
    // the clock with the request still open.
    auto out = std::make_shared<Outcome>();
    HttpOptions options{[out](std::optional<int> code, const QString&) {
                            ++out->failCalls;
                            out->failCode = code;
                        },
                        false};
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [out](const QJsonValue&) { out->finished = true; },
                                         options);
    ASSERT_TRUE(waitUntil([&] { return server->store().received("api").size() == 1; }));
    waitUntil([] { return false; }, 50);  // let the client see its request go out
    // Stops 1 ms short of the limit, then goes 1 ms past it. With a limit of 30000, for example,
    // the request must still be open at 29999 and end once the clock reads 30001.
    clock.clock.advance(DioManager::getInstance().timeouts().receiveMs - 1);
    EXPECT_FALSE(out->finished);
    clock.clock.advance(2);
    ASSERT_TRUE(waitUntil([out] { return out->finished; }));
    EXPECT_EQ(out->failCalls, 1);
    EXPECT_EQ(out->failCode, -1);
    EXPECT_TRUE(toasts.isEmpty());  // withLoading false
}

// A transfer's progress belongs to the context that started it: once that
// context is gone, the bytes still arriving are not reported to it, as its
// completion is not. A loopback server sends half, then the rest.
TEST_F(HttpTest, ProgressStopsWithTheContextThatStartedTheTransfer) {
    // Four megabytes, so that progress can be reported while much of the body is still unsent.
    test::SlowDownloadPeer peer(QByteArray(4 * 1024 * 1024, 'd'));
    ASSERT_TRUE(peer.listening());
    QTemporaryDir dir;
    // A context of its own, not owner, because the test deletes it in the middle of the transfer.
    auto* context = new QObject;
    int progressCalls = 0;
    bool completed = false;
    DioManager::getInstance().downloadFile(
        QStringLiteral("http://127.0.0.1:%1/big").arg(peer.port()), dir.filePath("big"),
        [&](double) { ++progressCalls; }, context, [&](std::optional<bool>) { completed = true; });
    ASSERT_TRUE(peer.answerHead());
    // At least one report has to arrive while the context lives; otherwise an unchanged count
    // later would prove nothing.
    peer.sendUntil([&] { return progressCalls > 0; });
    ASSERT_GT(progressCalls, 0);

    delete context;
    // Taken after the delete, so only reports made without the context could raise the count.
    const int before = progressCalls;
    ASSERT_TRUE(peer.sendRest());
    EXPECT_EQ(progressCalls, before);
    EXPECT_FALSE(completed);
}

// A download's progress is the share of the whole file: a reply carrying
// part of it (its Content-Range names the full size) never reads as all.
TEST(DownloadProgress, TheShareReceivedIsMeasuredAgainstTheWholeFile) {
    // An empty range stands for a reply without Content-Range, and an empty share for progress
    // that cannot be stated. For a part further in, the start counts as received: 250 bytes of
    // "bytes 500-999/1000" give (500 + 250) / 1000 = 0.75.
    const struct {
        qint64 received;
        qint64 total;
        const char* range;
        std::optional<double> share;
    } cases[] = {
        {50, 100, "", 0.5},
        {100, 100, "", 1.0},
        {0, 100, "", 0.0},
        {50, -1, "", std::nullopt},                  // no size known yet
        {50, 0, "", std::nullopt},
        {500, 500, "bytes 0-999/1000", 0.5},         // half the file, announced as a whole reply
        {500, 500, "bytes 0-499/500", 1.0},
        {250, 500, "bytes 500-999/1000", 0.75},      // a part further in
        {500, -1, "bytes 0-999/1000", 0.5},
        {2000, 1000, "", 1.0},                       // never above the whole
        {50, 100, "bytes */1000", 0.5},              // an unreadable range: the reply's own length
    };
    for (const auto& c : cases) {
        const auto share = DioManager::receivedFraction(c.received, c.total, QByteArray(c.range));
        SCOPED_TRACE(std::to_string(c.received) + " of " + std::to_string(c.total) + " " + c.range);
        // Once both sides agree on having a value, reading c.share below is valid whenever share
        // is set.
        ASSERT_EQ(share.has_value(), c.share.has_value());
        if (share) { EXPECT_DOUBLE_EQ(*share, *c.share); }
    }
}

TEST_F(HttpTest, DownloadsReportErrorsAndReplaceTheFileOnlyWhenWhole) {
    server->putBlob("f.bin", "0123456789");
    QTemporaryDir dir;
    const QString target = dir.filePath("f.bin");
    auto fetchFile = [&]() {
        // The outer optional says whether the completion ran, the inner one is its answer: true
        // for a whole file, false for a partial one, empty for an error.
        std::optional<std::optional<bool>> result;
        DioManager::getInstance().downloadFile(server->storeBase() + "/files/f.bin", target, {}, &owner,
                                               [&](std::optional<bool> r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // A timeout also comes back as empty, but the expectation above has then already failed
        // the test.
        return result.value_or(std::nullopt);
    };
    auto content = [&] {
        QFile f(target);
        // The marker keeps a missing file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    // "bytes=0-" is answered 206 for the whole file: a success.
    EXPECT_EQ(fetchFile(), std::optional<bool>(true));
    EXPECT_EQ(content(), "0123456789");

    // A 206 that misses bytes is a partial download and leaves the old file.
    server->addHttpFault({"/files/f.bin", 1, false, false, 0, 0, QByteArray("01234"), {}});
    EXPECT_EQ(fetchFile(), std::optional<bool>(false));
    EXPECT_EQ(content(), "0123456789");

    server->addHttpFault({"/files/f.bin", 1, false, false, 0, 404, QByteArray("gone"), {}});
    // An error status answers with no value, unlike the partial download above, which answers
    // false.
    EXPECT_EQ(fetchFile(), std::nullopt);
    EXPECT_EQ(content(), "0123456789");
    // The failed attempts must not leave partial files beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.bin"});

    // 404 has a text of its own, while 503 gets a general one that includes the status number.
    const std::vector<std::pair<int, QString>> statuses{{404, "error:文件不存在，请稍后再试！"},
                                                        {503, "error:服务器异常(503)，请稍后再试！"}};
    for (const auto& [status, toast] : statuses) {
        toasts.clear();
        server->addHttpFault({"/files/f.bin", 1, false, false, 0, status, QByteArray("x"), {}});
        bool done = false;
        // Starts with a value, so an empty optional afterwards can only have come from the
        // callback.
        std::optional<QByteArray> bytes = QByteArray("unset");
        DioManager::getInstance().download(server->storeBase() + "/files/f.bin", &owner, [&](std::optional<QByteArray> b) {
            bytes = b;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(bytes, std::nullopt);
        EXPECT_EQ(toasts, QStringList{toast});
    }
}

TEST_F(HttpTest, LogsCarryNeitherTokenNorHeaders) {
    QStringList lines;
    {
        test::LogCapture capture(true);
        get(QStringLiteral("/v1/user/info"));
        // Sent as text, this code takes the sign-in expiry path, so the capture covers that as
        // well as an ordinary success.
        answerWith(R"({"code":-154})");
        get(QStringLiteral("/v1/user/info"));
        // Copied out while the capture is still alive; the checks run after it has ended.
        lines = test::LogCapture::lines();
    }
    // With no lines captured, the loop below would pass without looking at anything.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
        EXPECT_FALSE(line.contains("Device-Id", Qt::CaseInsensitive)) << line.toStdString();
    }
}

}  // namespace
