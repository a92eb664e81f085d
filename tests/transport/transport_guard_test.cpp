// What the HTTP client refuses before it reads or sends: the token to a
// plain-http host that is not this machine, and a reply too large to hold.
#include "http/dio_manager.h"
#include "http/token_transport.h"
#include "support/log_capture.h"
#include "transport_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

using test::waitUntil;

bool anyLineHas(const QStringList& lines, const QString& text) {
    for (const QString& line : lines)
        if (line.contains(text)) return true;
    return false;
}

TEST(TokenTransport, TheTokenTravelsEncryptedOrToThisMachineOnly) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.com/v1", true},
        {"wss://ws.example.com/ws", true},
        {"HTTPS://API.EXAMPLE.COM", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://127.10.20.30/v1", true},
        {"http://localhost:9000", true},
        {"http://LocalHost", true},
        {"http://[::1]:8080/v1", true},
        {"ws://127.0.0.1:9001/ws", true},
        {"ws://localhost/ws", true},
        {"http://api.example.com/v1", false},
        {"ws://ws.example.com/ws", false},
        {"http://10.0.0.5:8080", false},
        {"http://192.168.1.2", false},
        {"http://[2001:db8::1]/v1", false},
        {"http://localhost.example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"ftp://127.0.0.1/x", false},
        {"http:///v1/user", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenTransport::allows(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
    }
}

class GuardTest : public test::TransportTest {
protected:
    // The limit sits in the shared DioManager and would outlast the test, so it is put back here
    // whether or not the test changed it.
    void TearDown() override {
        DioManager::getInstance().setMaxReplyBytes(DioManager::kMaxReplyBytes);
        TransportTest::TearDown();
    }
    struct Outcome {
        // Tells a call that ended with a null result from one that did not end, as result is null
        // in both.
        bool finished = false;
        QJsonValue result;
        std::optional<int> failCode;
        QString failMessage;
    };
    // Runs one call to its end and returns what its callbacks left. The outcome is shared with
    // both callbacks, so one that comes after the wait gave up still writes to live memory; in
    // that case the expectation fails and the unfinished outcome is returned.
    Outcome post(const QString& path) {
        auto out = std::make_shared<Outcome>();
        HttpOptions options{[out](std::optional<int> code, const QString& message) {
                                out->failCode = code;
                                out->failMessage = message;
                            },
                            true};
        DioManager::getInstance().execute(path, {{"phone", "13800000000"}}, &owner, [out](const QJsonValue& v) {
            out->finished = true;
            out->result = v;
        }, options);
        EXPECT_TRUE(waitUntil([out] { return out->finished; }));
        return *out;
    }
};

TEST_F(GuardTest, APlainHttpApiHostElsewhereGetsNoRequestAndTheCallFails) {
    // One host is a name under the reserved top-level domain invalid, the other a private address:
    // neither is loopback, so both must be refused.
    for (const char* base : {"http://api.example.invalid", "http://10.255.255.1:8080"}) {
        qputenv("PARVOK_HTTP_BASE", base);
        toasts.clear();
        test::LogCapture capture;
        const Outcome out = post(QStringLiteral("/v1/user/sms/code"));
        EXPECT_TRUE(out.result.isNull()) << base;
        EXPECT_EQ(out.failCode, -1) << base;
        // Code -1 is not special to a refusal, as a failed TLS handshake ends with it too. The log
        // line is what shows that the call was refused, and it must name the host.
        EXPECT_TRUE(anyLineHas(test::LogCapture::lines(), QStringLiteral("http request refused"))) << base;
        EXPECT_TRUE(anyLineHas(test::LogCapture::lines(), QUrl(QString::fromLatin1(base)).host())) << base;
    }
    // The same call to the development server on this machine goes through.
    qputenv("PARVOK_HTTP_BASE", server->httpBase().toUtf8());
    EXPECT_EQ(post(QStringLiteral("/v1/user/sms/code")).failCode, std::nullopt);
    // Exactly one request arrived, the one just made; the two refused calls left no trace at the
    // server.
    EXPECT_EQ(server->store().received("api").size(), 1);
}

TEST_F(GuardTest, AReplyOverTheLimitIsRefusedAndADownloadToAFileIsNot) {
    constexpr int kLimit = 1024;
    DioManager::getInstance().setMaxReplyBytes(kLimit);
    // Head and tail take 28 and 2 bytes, so a size of 1024 gets 994 fillers. The size must be at
    // least 30 for the result to match it.
    auto envelopeOf = [](int size, const QByteArray& type) {
        // {"code":100,"data":1,"msg":"xx…x"} padded to the exact size.
        const QByteArray head = R"({"code":100,"data":1,"msg":")", tail = R"("})";
        return DevHttpFault{"/v1/user/info", 1, false, false, 0, 200,
                            head + QByteArray(size - head.size() - tail.size(), 'x') + tail, type};
    };
    // The limit itself still passes: 1024 bytes are accepted and 1025 refused. Both content types
    // appear on both sides, so the size decides and not the type.
    const struct {
        int size;
        QByteArray type;
        bool refused;
    } cases[] = {
        {kLimit, "text/plain", false},
        {kLimit, "application/json", false},
        {kLimit + 1, "text/plain", true},
        {kLimit * 8, "application/json", true},
    };
    for (const auto& c : cases) {
        server->addHttpFault(envelopeOf(c.size, c.type));
        toasts.clear();
        test::LogCapture capture;
        const Outcome out = post(QStringLiteral("/v1/user/info"));
        EXPECT_EQ(out.result.isNull(), c.refused) << c.size << " " << c.type.constData();
        EXPECT_EQ(out.failCode, c.refused ? std::optional<int>(-1) : std::nullopt) << c.size;
        EXPECT_EQ(anyLineHas(test::LogCapture::lines(), QStringLiteral("over the 1024 bytes limit: refused")), c.refused)
            << c.size << " " << test::LogCapture::lines().join('\n').toStdString();
        if (c.refused) {
            EXPECT_EQ(toasts, QStringList{"error:网络不稳定，请检查你的网络"});
        }
    }

    // A download streams to its file: the limit is not its business.
    const QByteArray blob(kLimit * 4, 'b');
    server->putBlob("big.bin", blob);
    QTemporaryDir dir;
    const QString target = dir.filePath("big.bin");
    // The outer optional says whether the callback came, the inner one is what it reported. A
    // callback with an empty value thus ends the wait too, and fails the comparison instead of
    // timing out.
    std::optional<std::optional<bool>> result;
    DioManager::getInstance().downloadFile(server->storeBase() + "/files/big.bin", target, {}, &owner,
                                           [&](std::optional<bool> r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<bool>(true));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), blob);
}

}  // namespace
