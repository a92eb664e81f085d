/*
 * Reads the credentials and their enciphered form from JSON, writes them back, and judges expiry
 * against the shared Clock. Reading is all or nothing: one unreadable field gives nullopt, never a
 * partly filled model. The key names in each fromJson and toJson pair must stay the same for a
 * written record to be readable again.
 */
#include "oss/sts_model.h"

#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QDateTime>
#include <QHash>

namespace {
// Reads a required text field; false when it is missing or not a text.
bool readText(const QJsonObject& json, const char* key, QString& out) {
    const QJsonValue v = json.value(QLatin1String(key));
    // An absent key yields an undefined value and fails here as well. An empty text passes.
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

constexpr qint64 kExpiryMarginMs = 120 * 1000;
}  // namespace

std::optional<StsModel> StsModel::fromJson(const QJsonObject& json) {
    StsModel m;
    if (!readText(json, "bucket", m.bucket) || !readText(json, "region", m.region) ||
        !readText(json, "access_key", m.accessKey) || !readText(json, "access_secret", m.accessSecret) ||
        !readText(json, "sts_token", m.stsToken) || !readText(json, "expiration", m.expiration) ||
        !readText(json, "sign_key", m.signKey) || !readText(json, "cdn", m.cdn)) {
        return std::nullopt;
    }
    return m;
}

QJsonObject StsModel::toJson() const {
    return QJsonObject{{"bucket", bucket},           {"region", region},     {"access_key", accessKey},
                       {"access_secret", accessSecret}, {"sts_token", stsToken}, {"expiration", expiration},
                       {"sign_key", signKey},         {"cdn", cdn}};
}

bool StsModel::isExpired() const {
    // A text without a zone or offset is read as local time.
    const QDateTime at = QDateTime::fromString(expiration.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid()) return true;
    // For an expiration of 12:00:00 the limit is 11:58:00.000; that instant still counts as valid
    // and the next millisecond as expired.
    return Clock::instance().nowMs() > at.toMSecsSinceEpoch() - kExpiryMarginMs;
}

void StsModel::registerSecrets() const {
    LogUtils::registerSecret(accessKey);
    LogUtils::registerSecret(accessSecret);
    LogUtils::registerSecret(stsToken);
    LogUtils::registerSecret(signKey);
}

bool StsModel::operator==(const StsModel& o) const {
    return bucket == o.bucket && region == o.region && accessKey == o.accessKey && accessSecret == o.accessSecret &&
           stsToken == o.stsToken && expiration == o.expiration;
}

// Hashes the same fields that operator== compares, so equal models hash alike. A field hashed here
// but not compared there would break that.
size_t qHash(const StsModel& m, size_t seed) {
    return qHashMulti(seed, m.bucket, m.region, m.accessKey, m.accessSecret, m.stsToken, m.expiration);
}

std::optional<EncryptedStsModel> EncryptedStsModel::fromJson(const QJsonObject& json) {
    EncryptedStsModel m;
    if (!readText(json, "ciphertext", m.ciphertext) || !readText(json, "nonce", m.nonce) ||
        !readText(json, "aes", m.aes)) {
        return std::nullopt;
    }
    return m;
}

QJsonObject EncryptedStsModel::toJson() const {
    return QJsonObject{{"ciphertext", ciphertext}, {"nonce", nonce}, {"aes", aes}};
}

size_t qHash(const EncryptedStsModel& m, size_t seed) { return qHashMulti(seed, m.ciphertext, m.nonce, m.aes); }
