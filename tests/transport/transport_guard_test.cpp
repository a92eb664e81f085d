// What the HTTP client refuses before it sends: the token to a plain-http
// host that is not this machine.
#include "http/dio_manager.h"
#include "http/token_transport.h"
#include "support/log_capture.h"
#include "transport_fixture.h"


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
    struct Outcome {
        bool finished = false;
        QJsonValue result;
        std::optional<int> failCode;
        QString failMessage;
    };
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
    for (const char* base : {"http://api.example.invalid", "http://10.255.255.1:8080"}) {
        qputenv("PARVOK_HTTP_BASE", base);
        toasts.clear();
        test::LogCapture capture;
        const Outcome out = post(QStringLiteral("/v1/user/sms/code"));
        EXPECT_TRUE(out.result.isNull()) << base;
        EXPECT_EQ(out.failCode, -1) << base;
        EXPECT_TRUE(anyLineHas(test::LogCapture::lines(), QStringLiteral("http request refused"))) << base;
        EXPECT_TRUE(anyLineHas(test::LogCapture::lines(), QUrl(QString::fromLatin1(base)).host())) << base;
    }
    // The same call to the development server on this machine goes through.
    qputenv("PARVOK_HTTP_BASE", server->httpBase().toUtf8());
    EXPECT_EQ(post(QStringLiteral("/v1/user/sms/code")).failCode, std::nullopt);
    EXPECT_EQ(server->store().received("api").size(), 1);
}

}  // namespace
