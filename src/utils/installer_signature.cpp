/*
 * Checks a detached signature over a text made from a version and a file's SHA-256. verifyFile
 * first refuses unusable arguments, then loads the key, hashes the file in pieces, builds the text
 * with signedMessage and lets OpenSSL compare. Each failing step leaves through fail, which stores
 * the reason and returns false, so true is reached only after the last step.
 */
#include "utils/installer_signature.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "utils/openssl_ptr.h"

#include <memory>

namespace {
using OpenSsl::BioPtr;
using OpenSsl::DigestCtxPtr;
using OpenSsl::PKeyPtr;

// A public key is a few kilobytes at most; a larger file is not one.
constexpr qint64 kMaxKeyFileBytes = 64 * 1024;
// Signatures of the accepted kinds are well under this.
constexpr qsizetype kMaxSignatureBytes = 2048;
// This is 1,048,576 bytes, so a file of 5,000,000 bytes takes five reads.
constexpr qint64 kChunkBytes = 1 << 20;

// Returns false so that a caller can report and leave in one statement. It also empties OpenSSL's
// error queue, which belongs to the thread and would otherwise carry old errors into later calls.
bool fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    ERR_clear_error();
    return false;
}

PKeyPtr loadPublicKey(const QString& path, QString* error) {
    if (path.isEmpty()) {
        fail(error, QStringLiteral("no public key is configured"));
        return nullptr;
    }
    QFile file(path);
    // The size is checked before readAll, which bounds the memory used and keeps the int cast
    // below in range.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeyFileBytes) {
        fail(error, QStringLiteral("the public key file cannot be read"));
        return nullptr;
    }
    const QByteArray pem = file.readAll();
    // The BIO reads from pem without copying it, so pem must outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    PKeyPtr key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) fail(error, QStringLiteral("the public key file holds no PEM public key"));
    return key;
}
}  // namespace

// Expects the raw 32 digest bytes, which toHex turns into 64 lower-case digits. Changing a single
// byte of this layout makes existing signatures fail.
QByteArray InstallerSignature::signedMessage(const QString& version, const QByteArray& sha256) {
    return QByteArrayLiteral("Parvok installer\nversion: ") + version.toUtf8() + QByteArrayLiteral("\nsha256: ") +
           sha256.toHex() + QByteArrayLiteral("\n");
}

bool InstallerSignature::verifyFile(const QString& filePath, const QString& version, const QByteArray& signature,
                                    const QString& publicKeyPemPath, QString* error) {
    if (signature.isEmpty() || signature.size() > kMaxSignatureBytes)
        return fail(error, QStringLiteral("the signature is empty or too long"));
    // A version with a line break could pass for another message.
    if (version.isEmpty() || version.contains(QLatin1Char('\n')) || version.contains(QLatin1Char('\r')))
        return fail(error, QStringLiteral("no usable version to check the installer against"));
    const PKeyPtr key = loadPublicKey(publicKeyPemPath, error);
    if (!key) return false;
    const int type = EVP_PKEY_get_base_id(key.get());
    // Other kinds stop here; Ed25519, for one, does not accept the separate digest given to
    // EVP_DigestVerifyInit below.
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) return fail(error, QStringLiteral("the public key is not RSA or EC"));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("the installer cannot be read"));
    QCryptographicHash digest(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunkBytes);
        // An empty read can also mean a failure, which must not pass for the end of the file.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return fail(error, QStringLiteral("the installer cannot be read"));
        digest.addData(chunk);
    }
    const QByteArray message = signedMessage(version, digest.result());
    DigestCtxPtr ctx(EVP_MD_CTX_new());
    // SHA-256 here hashes the message, which already contains the file's own digest as hex.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return fail(error, QStringLiteral("the verifier cannot start"));
    const auto* bytes = reinterpret_cast<const unsigned char*>(signature.constData());
    // OpenSSL returns 0 for a mismatch and may return a negative value for other errors, so only 1
    // counts as a match.
    if (EVP_DigestVerify(ctx.get(), bytes, size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                         size_t(message.size())) != 1)
        return fail(error, QStringLiteral("the signature does not match this installer and version"));
    return true;
}
