#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Short-lived object-storage credentials, as the credentials service hands
// them out once they have been opened. Every field is required.
struct StsModel {
    QString bucket;
    QString region;
    QString accessKey;
    QString accessSecret;
    QString stsToken;
    QString expiration;  // a date-time text
    QString signKey;     // the CDN signing key
    QString cdn;         // CDN base address, no trailing "/"

    // Missing or non-text fields make the whole record unreadable.
    static std::optional<StsModel> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // True from two minutes before the expiration on, and for an expiration
    // that cannot be read (such credentials cannot be trusted to still work).
    bool isExpired() const;

    // Masks the secret fields in every later log line.
    void registerSecrets() const;

    bool operator==(const StsModel& other) const;
};

size_t qHash(const StsModel& model, size_t seed = 0);

// The enciphered form of the credentials: three Base64 texts.
struct EncryptedStsModel {
    QString ciphertext;
    QString nonce;
    QString aes;

    static std::optional<EncryptedStsModel> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    bool operator==(const EncryptedStsModel& other) const = default;
};

size_t qHash(const EncryptedStsModel& model, size_t seed = 0);
