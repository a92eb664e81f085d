#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// How the service enciphers object-storage credentials for one client: a
// fresh AES-256 key and 12-byte nonce per reply, the credentials JSON sealed
// with AES-GCM (tag appended), and the AES key sealed with RSA-OAEP SHA-256
// under the client's public key. The result has "ciphertext", "nonce" and
// "aes", each Base64.
namespace DevOssCipher {

std::optional<QJsonObject> seal(const QJsonObject& credentials, const QByteArray& publicKeyPem);

}  // namespace DevOssCipher
