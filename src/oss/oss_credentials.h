#pragma once

#include "oss/sts_model.h"

#include <QByteArray>
#include <optional>

// Opens enciphered credentials: the AES key comes RSA-OAEP (SHA-256)
// enciphered under the client's public key; the credentials JSON is AES-GCM
// enciphered under that key. Nothing of the key or the plaintext is logged.
namespace OssCredentials {

std::optional<StsModel> open(const EncryptedStsModel& encrypted, const QByteArray& privateKeyPem);

// The same with the private key read from the file the settings name.
std::optional<StsModel> openWithConfiguredKey(const EncryptedStsModel& encrypted);

}  // namespace OssCredentials
