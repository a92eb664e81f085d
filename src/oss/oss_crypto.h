#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The primitives that open the object-storage credentials. Each returns
// nothing on any failure and puts a short reason (never key material) into
// `error` when given.
namespace OssCrypto {

// RSA-OAEP with SHA-256 (also for MGF1) under a PEM private key, PKCS#1 or PKCS#8.
std::optional<QByteArray> rsaOaepSha256Decrypt(const QByteArray& privateKeyPem, const QByteArray& cipher,
                                               QString* error = nullptr);

// AES-GCM with a 128-bit tag appended to the ciphertext and no associated data.
// The key may be 128, 192 or 256 bits long.
std::optional<QByteArray> aesGcmDecrypt(const QByteArray& key, const QByteArray& nonce,
                                        const QByteArray& cipherAndTag, QString* error = nullptr);

}  // namespace OssCrypto
