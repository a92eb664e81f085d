#include "dev_oss_cipher.h"
#include "oss/oss_credentials.h"
#include "oss/oss_signed_url.h"
#include "oss/sts_model.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "test_keys.h"
#include "utils/log_utils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QJsonObject sampleCredentials(const QString& expiration = QStringLiteral("2030-01-01T00:00:00Z")) {
    return QJsonObject{{"bucket", "b"},        {"region", "r"},           {"access_key", "AKID-test"},
                       {"access_secret", "s3cr3t-value"}, {"sts_token", "sts-token-value"}, {"expiration", expiration},
                       {"sign_key", "sign-key-value"}, {"cdn", "http://cdn.local"}};
}

EncryptedStsModel sealed(const QJsonObject& credentials, const QByteArray& publicPem) {
    const auto json = DevOssCipher::seal(credentials, publicPem);
    EXPECT_TRUE(json.has_value());
    return *EncryptedStsModel::fromJson(*json);
}

TEST(OssCredentialsTest, OpensWhatTheServerSealed) {
    const auto& keys = test::testKeyPair();
    const auto opened = OssCredentials::open(sealed(sampleCredentials(), keys.publicPem), keys.privatePkcs1Pem);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->toJson(), sampleCredentials());
    EXPECT_EQ(opened->signKey, "sign-key-value");
    EXPECT_EQ(opened->cdn, "http://cdn.local");
    // Once opened, the secret parts are masked in every log line.
    for (const QString& secret : {opened->accessSecret, opened->stsToken, opened->signKey})
        EXPECT_FALSE(LogUtils::mask("value " + secret).contains(secret));
}

TEST(OssCredentialsTest, RefusesEveryDamagedForm) {
    const auto& keys = test::testKeyPair();
    const EncryptedStsModel good = sealed(sampleCredentials(), keys.publicPem);
    auto flipLastByte = [](const QString& b64) {
        QByteArray raw = QByteArray::fromBase64(b64.toLatin1());
        raw[raw.size() - 1] = char(raw.at(raw.size() - 1) ^ 0x01);
        return QString::fromLatin1(raw.toBase64());
    };
    QJsonObject incomplete = sampleCredentials();
    incomplete.remove("sign_key");

    struct Case {
        const char* name;
        EncryptedStsModel input;
        QByteArray key;
    };
    const std::vector<Case> cases = {
        {"tag tampered", {flipLastByte(good.ciphertext), good.nonce, good.aes}, keys.privatePkcs1Pem},
        {"wrapped key tampered", {good.ciphertext, good.nonce, flipLastByte(good.aes)}, keys.privatePkcs1Pem},
        {"nonce changed", {good.ciphertext, flipLastByte(good.nonce), good.aes}, keys.privatePkcs1Pem},
        {"not Base64", {QStringLiteral("@@@"), good.nonce, good.aes}, keys.privatePkcs1Pem},
        {"key not PEM", good, QByteArray("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n")},
        {"public key given", good, keys.publicPem},
        {"credentials incomplete", sealed(incomplete, keys.publicPem), keys.privatePkcs1Pem},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(OssCredentials::open(c.input, c.key).has_value()) << c.name;
    }
}

class OssConfiguredKeyTest : public test::DataRootTest {};

TEST_F(OssConfiguredKeyTest, ReadsTheKeyFileTheSettingsName) {
    const auto& keys = test::testKeyPair();
    const EncryptedStsModel input = sealed(sampleCredentials(), keys.publicPem);

    qunsetenv("PARVOK_OSS_PRIVATE_KEY_FILE");
    EXPECT_FALSE(OssCredentials::openWithConfiguredKey(input).has_value());

    const QString keyFile = root() + "/oss_key.pem";
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(keys.privatePkcs1Pem);
    f.close();
    qputenv("PARVOK_OSS_PRIVATE_KEY_FILE", keyFile.toUtf8());
    EXPECT_TRUE(OssCredentials::openWithConfiguredKey(input).has_value());
    qunsetenv("PARVOK_OSS_PRIVATE_KEY_FILE");
}

TEST(StsModelTest, ExpiresTwoMinutesEarly) {
    test::ScopedManualClock clock;
    const qint64 now = clock.clock.nowMs();
    auto withExpiration = [](const QString& text) {
        return *StsModel::fromJson(sampleCredentials(text));
    };
    auto at = [&](qint64 offsetSeconds) {
        return QDateTime::fromMSecsSinceEpoch(now + offsetSeconds * 1000, Qt::UTC).toString(Qt::ISODate);
    };
    EXPECT_TRUE(withExpiration(at(90)).isExpired());
    EXPECT_FALSE(withExpiration(at(150)).isExpired());
    EXPECT_TRUE(withExpiration(at(-10)).isExpired());
    EXPECT_TRUE(withExpiration(QStringLiteral("next tuesday")).isExpired());
}

TEST(StsModelTest, EqualityIgnoresSignKeyAndCdn) {
    StsModel a = *StsModel::fromJson(sampleCredentials());
    StsModel b = a;
    b.signKey = "other";
    b.cdn = "http://elsewhere";
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.stsToken = "changed";
    EXPECT_FALSE(a == b);
}

TEST(OssSignedUrlTest, ObjectUriEncodesOnlyTheFileName) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"a/b/c d.png", "/a/b/c%20d.png"},
        {"x.png", "/x.png"},
        {"dir/图片(1)!~*'.jpg", "/dir/%E5%9B%BE%E7%89%87(1)!~*'.jpg"},
        {"dir/a+b&c=d#e?.png", "/dir/a%2Bb%26c%3Dd%23e%3F.png"},
        {"dir/", "/dir/"},
    };
    for (const auto& [path, uri] : cases) EXPECT_EQ(OssSignedUrl::objectUri(path), uri) << path.toStdString();
}

TEST(OssSignedUrlTest, SignsStampAndUriWithTheSignKey) {
    const StsModel sts = *StsModel::fromJson(sampleCredentials());
    const qint64 now = QDateTime(QDate(2026, 3, 5), QTime(23, 7)).toMSecsSinceEpoch();
    const QString stamp = OssSignedUrl::expiryStamp(now);
    EXPECT_EQ(stamp, "202603062307");

    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("sign-key-value" "202603062307" "/u/1/c%20d.png"), QCryptographicHash::Md5)
            .toHex());
    EXPECT_EQ(OssSignedUrl::build(sts, "u/1/c d.png", QString(), now),
              "http://cdn.local/202603062307/" + hash + "/u/1/c%20d.png");
    EXPECT_EQ(OssSignedUrl::build(sts, "u/1/c d.png", "image/resize,w_100", now),
              "http://cdn.local/202603062307/" + hash + "/u/1/c%20d.png?x-oss-process=image/resize,w_100");
}

}  // namespace
