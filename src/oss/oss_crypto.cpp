/*
 * Wraps OpenSSL's EVP interface for the two decryptions that open the credentials: RSA-OAEP yields
 * a key, and AES-GCM uses such a key on the body. Both functions work in the same way, checking
 * the input, setting up a context, decrypting into an oversized buffer and cutting it to the
 * length OpenSSL reports. OpenSSL objects are held by owning pointers, so the early returns need
 * no clean-up of their own.
 */
#include "oss/oss_crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "utils/openssl_ptr.h"

#include <memory>

namespace {
using OpenSsl::BioPtr;
using OpenSsl::CipherCtxPtr;
using OpenSsl::PKeyCtxPtr;
using OpenSsl::PKeyPtr;

constexpr int kTagLength = 16;

// The nullopt_t result converts to whichever optional the caller returns. OpenSSL queues errors
// per thread, so the queue is emptied to keep this failure from being taken for that of a later
// call.
std::nullopt_t fail(QString* error, const char* reason) {
    if (error) *error = QString::fromLatin1(reason);
    ERR_clear_error();
    return std::nullopt;
}

// The key length in bytes picks the variant: 32 bytes is AES-256. Another length gives nullptr,
// which the caller reports as an invalid key.
const EVP_CIPHER* gcmFor(qsizetype keyLength) {
    switch (keyLength) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
    }
}
}  // namespace

namespace OssCrypto {

std::optional<QByteArray> rsaOaepSha256Decrypt(const QByteArray& privateKeyPem, const QByteArray& cipher,
                                               QString* error) {
    BioPtr bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    if (!bio) return fail(error, "out of memory");
    // The empty passphrase callback keeps OpenSSL from prompting on a terminal.
    PKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    if (!key) return fail(error, "private key unreadable");
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return fail(error, "private key is not RSA");

    PKeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0) {
        return fail(error, "RSA context set-up failed");
    }
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
    size_t outLength = 0;
    // With a null output this call only reports an upper bound for the plaintext, the modulus
    // size: 256 bytes for a 2048-bit key. The second call puts the true length into outLength, so
    // the buffer is truncated afterwards.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLength, in, size_t(cipher.size())) <= 0) {
        return fail(error, "RSA decryption failed");
    }
    QByteArray out(qsizetype(outLength), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLength, in,
                         size_t(cipher.size())) <= 0) {
        return fail(error, "RSA decryption failed");
    }
    out.truncate(qsizetype(outLength));
    return out;
}

std::optional<QByteArray> aesGcmDecrypt(const QByteArray& key, const QByteArray& nonce,
                                        const QByteArray& cipherAndTag, QString* error) {
    const EVP_CIPHER* cipher = gcmFor(key.size());
    if (!cipher) return fail(error, "AES key length invalid");
    if (nonce.isEmpty()) return fail(error, "nonce empty");
    if (cipherAndTag.size() < kTagLength) return fail(error, "ciphertext shorter than its tag");

    // An input of 48 bytes splits into 32 bytes of body and the 16-byte tag at its end.
    const qsizetype bodyLength = cipherAndTag.size() - kTagLength;
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // The order matters: the cipher comes first, then the nonce length, and only then key and
    // nonce, because the nonce is read with the length in force at that moment.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1) {
        return fail(error, "AES context set-up failed");
    }
    QByteArray out(bodyLength + kTagLength, Qt::Uninitialized);
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(cipherAndTag.constData()), int(bodyLength)) != 1) {
        return fail(error, "AES decryption failed");
    }
    QByteArray tag = cipherAndTag.right(kTagLength);
    // The expected tag has to be in place before the final call, which compares against it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1) {
        return fail(error, "AES tag rejected");
    }
    int finalLength = 0;
    // Only this call authenticates the data. Until it returns 1, the bytes already in out are
    // unverified and must not reach the caller.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &finalLength) != 1) {
        return fail(error, "AES tag mismatch");
    }
    out.truncate(written + finalLength);
    return out;
}

}  // namespace OssCrypto
