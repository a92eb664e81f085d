/*
 * Seals a JSON object for the holder of one RSA private key, in two layers. seal() draws a
 * one-time AES key and nonce, gcmSeal() enciphers the JSON with them, and rsaSeal() enciphers the
 * AES key, since RSA alone could not take a text of that length. The helpers report an OpenSSL
 * failure as an empty optional, and seal() gives a result only if both layers succeeded.
 */
#include "dev_oss_cipher.h"

#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>

namespace {
// Turns an OpenSSL free function into a unique_ptr deleter, so that each early return below
// releases what was created up to there.
template <auto Fn>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Fn(p); }
};

std::optional<QByteArray> rsaSeal(const QByteArray& publicKeyPem, const QByteArray& plain) {
    // The BIO reads the caller's bytes in place, so publicKeyPem must outlive it.
    std::unique_ptr<BIO, Deleter<BIO_free_all>> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // The padding must be set first, as the OAEP digest is accepted only in that mode. OAEP and
    // MGF1 have separate digests, and the receiver must use SHA-256 for both. A key that is not
    // RSA fails here.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
    size_t length = 0;
    // With no output buffer the call only reports the room needed, 256 bytes for a 2048-bit key.
    // The second call sets length to what it wrote.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, size_t(plain.size())) <= 0) return std::nullopt;
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, size_t(plain.size())) <= 0)
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

std::optional<QByteArray> gcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain) {
    std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>> ctx(EVP_CIPHER_CTX_new());
    // The order is fixed: cipher, nonce length, then key and nonce. OpenSSL reads 32 bytes from
    // key whatever its size, so a shorter one must not be passed.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1) {
        return std::nullopt;
    }
    // GCM adds no padding, so 300 bytes of text need 316 with the tag.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalLength = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &finalLength) != 1) {
        return std::nullopt;
    }
    const int bodyLength = written + finalLength;
    // The tag exists only after the final step. It goes right behind the text, at bytes 300 to 315
    // in that example, where the receiver has to split it off.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + bodyLength) != 1) return std::nullopt;
    out.truncate(bodyLength + 16);
    return out;
}

QByteArray randomBytes(int n) {
    QByteArray bytes(n, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n);
    return bytes;
}
}  // namespace

namespace DevOssCipher {

// The AES key leaves this function only in its sealed form, and a fresh one per call means that no
// key and nonce pair is used for two texts.
std::optional<QJsonObject> seal(const QJsonObject& credentials, const QByteArray& publicKeyPem) {
    const QByteArray aesKey = randomBytes(32);
    const QByteArray nonce = randomBytes(12);
    const auto sealedKey = rsaSeal(publicKeyPem, aesKey);
    const auto cipher = gcmSeal(aesKey, nonce, QJsonDocument(credentials).toJson(QJsonDocument::Compact));
    if (!sealedKey || !cipher) return std::nullopt;
    return QJsonObject{{"ciphertext", QString::fromLatin1(cipher->toBase64())},
                       {"nonce", QString::fromLatin1(nonce.toBase64())},
                       {"aes", QString::fromLatin1(sealedKey->toBase64())}};
}

}  // namespace DevOssCipher
