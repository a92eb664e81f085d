#pragma once

#include <QByteArray>
#include <QString>

// The check a downloaded installer must pass before anything runs it: a
// detached signature, SHA-256 with the publisher's key (RSA PKCS#1 v1.5 or
// ECDSA, as `openssl dgst -sha256 -sign` makes it), verified with the public
// key in a PEM file. What is signed is a short text that binds the offered
// version to the file's digest (signedMessage), so an older signed installer
// cannot pass as a newer version. The file is read in pieces, so an
// installer of any size is checked without being held in memory.
class InstallerSignature {
public:
    InstallerSignature() = delete;

    // The signed text, readable as it stands:
    //   "Parvok installer\nversion: <version>\nsha256: <64 hex digits>\n"
    // Publishers sign exactly this (`openssl dgst -sha256 -sign key.pem`).
    static QByteArray signedMessage(const QString& version, const QByteArray& sha256);

    // True only when the key loads, the file reads to its end and the
    // signature matches the message of this version and the file's digest;
    // `error` says which step failed otherwise.
    static bool verifyFile(const QString& filePath, const QString& version, const QByteArray& signature,
                           const QString& publicKeyPemPath, QString* error = nullptr);
};
