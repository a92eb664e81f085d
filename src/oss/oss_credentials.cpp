/*
 * Turns three Base64 texts into usable credentials through a chain in which each step feeds the
 * next: strict decoding, RSA unwrapping of the AES key, AES-GCM opening of the ciphertext, then
 * JSON parsing. A step that fails ends the chain through one helper, which logs the reason and
 * yields nullopt. The variant with the configured key reads the key file and then runs the same
 * chain.
 */
#include "oss/oss_credentials.h"

#include "oss/oss_crypto.h"
#include "utils/app_settings.h"
#include "utils/log_utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A stray character fails the decoding here, where Qt's default would skip it and return altered
// bytes.
std::optional<QByteArray> strictBase64(const QString& text) {
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

std::optional<StsModel> failed(const QString& reason) {
    LogUtils::e(QStringLiteral("解析oss凭证失败 =======> ") + reason);
    return std::nullopt;
}
}  // namespace

namespace OssCredentials {

std::optional<StsModel> open(const EncryptedStsModel& encrypted, const QByteArray& privateKeyPem) {
    const auto wrappedKey = strictBase64(encrypted.aes);
    const auto nonce = strictBase64(encrypted.nonce);
    const auto cipher = strictBase64(encrypted.ciphertext);
    if (!wrappedKey || !nonce || !cipher) return failed(QStringLiteral("Base64 invalid"));

    QString error;
    const auto aesKey = OssCrypto::rsaOaepSha256Decrypt(privateKeyPem, *wrappedKey, &error);
    if (!aesKey) return failed(error);
    const auto plain = OssCrypto::aesGcmDecrypt(*aesKey, *nonce, *cipher, &error);
    if (!plain) return failed(error);

    // Malformed UTF-8 is replaced rather than refused; the JSON reader decides.
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(*plain).toUtf8());
    if (!doc.isObject()) return failed(QStringLiteral("plaintext is not a JSON object"));
    auto model = StsModel::fromJson(doc.object());
    if (!model) return failed(QStringLiteral("credentials incomplete"));
    // Registered before the model is handed on, so callers cannot log these values ahead of the
    // masking.
    model->registerSecrets();
    return model;
}

std::optional<StsModel> openWithConfiguredKey(const EncryptedStsModel& encrypted) {
    const QString keyFile = AppSettings::ossPrivateKeyFile();
    if (keyFile.isEmpty()) return failed(QStringLiteral("no private key file configured"));
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) return failed(QStringLiteral("private key file unreadable: ") + keyFile);
    return open(encrypted, file.readAll());
}

}  // namespace OssCredentials
