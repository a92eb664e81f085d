#pragma once

#include <QByteArray>
#include <QString>

// The check a downloaded installer must pass before anything runs it: a
// detached signature over the whole file, SHA-256 with the publisher's key
// (RSA PKCS#1 v1.5 or ECDSA, as `openssl dgst -sha256 -sign` makes it),
// verified with the public key in a PEM file. The file is read in pieces,
// so an installer of any size is checked without being held in memory.
class InstallerSignature {
public:
    InstallerSignature() = delete;

    // True only when the key loads, the file reads to its end and the
    // signature matches; `error` says which step failed otherwise.
    static bool verifyFile(const QString& filePath, const QByteArray& signature, const QString& publicKeyPemPath,
                           QString* error = nullptr);
};
