// The masking step every logged body goes through: secret fields by key
// wherever they sit, in text that is not JSON as well, registered secrets
// longest first, and the cut only after masking.
#include "utils/log_utils.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The two lists guard opposite mistakes: hidden catches a leak, kept catches a mask that wipes
// harmless neighbours along with the secret. Kept texts with quotes in them also pin the JSON form
// of the output.
struct BodyCase {
    const char* what;
    QByteArray body;
    QStringList hidden;  // none of these may be logged
    QStringList kept;    // these must still be there
};

TEST(LogMask, SecretFieldsAreMaskedWhereverTheySit) {
    // Escaped rows hold their secret one or two levels of string nesting down, so masking the
    // outer keys alone would leave it readable. The cut rows are not valid JSON: in the first the
    // token is complete and the unfinished user name must survive, in the second the token has no
    // closing quote and must still go.
    const BodyCase cases[] = {
        {"sign-in reply", R"({"code":100,"data":{"token":"tok-A1b2","user_id":"u-1"}})", {"tok-A1b2"}, {"u-1", R"("token":"***")"}},
        {"user record as JSON text", R"({"code":100,"data":"{\"token\":\"tok-C3d4\",\"user_id\":\"u-2\"}"})",
         {"tok-C3d4"}, {"u-2"}},
        {"JSON text two levels down",
         R"({"data":"{\"inner\":\"{\\\"sms_code\\\":\\\"7391\\\",\\\"phone\\\":\\\"138\\\"}\"}"})", {"7391"}, {"138"}},
        {"sign-in request", R"({"phone":"13800000000","sms_code":"5820"})", {"5820"}, {"13800000000"}},
        {"upload form in a list",
         R"([{"OSSAccessKeyId":"KEY-ID-9","policy":"cG9saWN5","signature":"c2lnbg==","key":"upload/1"}])",
         {"KEY-ID-9", "cG9saWN5", "c2lnbg=="}, {"upload/1"}},
        {"upload token reply", R"({"data":{"access_key":"ak-11","policy":"p-22","signature":"s-33","host":"h"}})",
         {"ak-11", "p-22", "s-33"}, {R"("host":"h")"}},
        {"object-store credentials",
         R"({"access_key":"ak-44","access_secret":"as-55","sts_token":"st-66","sign_key":"sk-77",)"
         R"("AccessKeyId":"AK-88","AccessKeySecret":"AS-99","SecurityToken":"ST-00","accessKeyId":"ak-12","bucket":"b1"})",
         {"ak-44", "as-55", "st-66", "sk-77", "AK-88", "AS-99", "ST-00", "ak-12"}, {"b1"}},
        {"socket frame", R"({"request_id":"r1","event":"login","request":"{\"token\":\"tok-E5f6\"}"})", {"tok-E5f6"},
         {"r1", "login"}},
        {"a numeric code", R"({"sms_code":4827,"n":1})", {"4827"}, {R"("n":1)"}},
        {"a cut body", R"({"data":{"token":"tok-G7h8","user_name":"unfinish)", {"tok-G7h8"}, {"unfinish"}},
        {"a value cut inside", R"({"data":{"token":"tok-I9j0-and-mo)", {"tok-I9j0"}, {}},
        {"broken JSON text inside JSON", R"({"data":"{\"token\":\"tok-K1l2\",\"x\":"})", {"tok-K1l2"}, {}},
        {"escaped quote inside a value", R"({"bad":"x","token":"tok-\"M3n4\"-tail",)", {"M3n4", "tail"}, {R"("bad":"x")"}},
        {"form body", "phone=138&sms_code=6612&Signature=abc%2F&z=1", {"6612", "abc%2F"}, {"phone=138", "z=1"}},
        {"signed link in a body", R"({"url":"https://store.example/a.png?OSSAccessKeyId=LK-1&Signature=LS-2&x=3"})",
         {"LK-1", "LS-2"}, {"x=3"}},
        {"names that only look alike", R"({"code":100,"msg":"token ok","tokens_left":5,"my_token_id":"t-9"})", {},
         {R"("tokens_left":5)", R"("my_token_id":"t-9")", "token ok"}},
        {"a null token", R"({"token":null})", {}, {R"("token":null)"}},
    };
    for (const BodyCase& c : cases) {
        const QString logged = LogUtils::maskBody(c.body);
        for (const QString& secret : c.hidden) EXPECT_FALSE(logged.contains(secret)) << c.what << ": " << logged.toStdString();
        for (const QString& text : c.kept) EXPECT_TRUE(logged.contains(text)) << c.what << ": " << logged.toStdString();
    }
}

TEST(LogMask, SecretKeysMatchInAnyCaseWithOrWithoutSeparators) {
    // Case, underscores and hyphens must make no difference: sms_code, smsCode and sms-code all
    // have to give the same answer.
    for (const char* key : {"token", "Token", "sms_code", "smsCode", "sms-code", "OSSAccessKeyId", "oss_access_key_id",
                            "AccessKeySecret", "access_key_secret", "SecurityToken", "security-token", "accessKeyId",
                            "access_key", "sts_token", "sign_key", "policy", "Signature"}) {
        EXPECT_TRUE(LogUtils::isSecretKey(QString::fromLatin1(key))) << key;
    }
    // Several of these share a word with a secret name, such as key with access_key and tokens
    // with token, so matching on part of a name would fail here. An empty key must be accepted and
    // count as harmless.
    for (const char* key : {"code", "msg", "user_id", "phone", "key", "tokens", "host", "bucket", ""}) {
        EXPECT_FALSE(LogUtils::isSecretKey(QString::fromLatin1(key))) << key;
    }
}

TEST(LogMask, RegisteredSecretsAreReplacedLongestFirstAndBeforeTheCut) {
    LogUtils::registerSecret("abcd1234");
    LogUtils::registerSecret("abcd1234wxyz");  // contains the first one
    // Replacing the shorter secret first would give "id ***wxyz and ***" and leak the tail of the
    // longer one.
    EXPECT_EQ(LogUtils::mask("id abcd1234wxyz and abcd1234"), "id *** and ***");

    // A cut that falls inside a secret leaves none of it.
    const QString logged = LogUtils::maskBody("0123456abcd1234wxyz", 10);
    // The first ten raw characters are 0123456abc, so a cut made before masking would leave abc
    // behind, with no complete secret for the mask to find.
    EXPECT_FALSE(logged.contains("abc")) << logged.toStdString();
    EXPECT_TRUE(logged.startsWith("0123456")) << logged.toStdString();
    // Registration outlasts the test body, so both secrets are taken out again before other tests
    // run. The checks above use EXPECT, which carries on after a failure, so these lines are still
    // reached.
    LogUtils::forgetSecret("abcd1234");
    LogUtils::forgetSecret("abcd1234wxyz");
}

TEST(LogMask, ALongBodyIsCutAndAHugeOneIsNotLookedThrough) {
    // The token sits at the front, inside the part that survives the cut, so its absence below has
    // to come from masking.
    const QByteArray longBody = R"({"token":"tok-Long","text":")" + QByteArray(5000, 'x') + R"("})";
    const QString logged = LogUtils::maskBody(longBody);
    EXPECT_LE(logged.size(), LogUtils::kBodyLogChars + 1);
    EXPECT_FALSE(logged.contains("tok-Long"));

    // The filler alone is as long as the scan limit, so the JSON around it pushes the body over.
    const QByteArray huge = R"({"token":"tok-Huge","text":")" + QByteArray(LogUtils::kBodyScanBytes, 'y') + R"("})";
    const QString hugeLogged = LogUtils::maskBody(huge);
    EXPECT_FALSE(hugeLogged.contains("tok-Huge"));
    // The body's size in bytes must still be logged, so a reader can tell how large it was.
    EXPECT_TRUE(hugeLogged.contains(QString::number(huge.size()))) << hugeLogged.toStdString();
}

}  // namespace
