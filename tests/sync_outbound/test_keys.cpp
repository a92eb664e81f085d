/*
 * Generates a 2048-bit RSA key pair in memory with OpenSSL and hands both halves out as PEM text.
 * On its first call testKeyPair runs makePair, which writes each half to a memory BIO, and drain
 * copies the bytes out.
 */
#include "test_keys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace {
QByteArray drain(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The memory still belongs to the BIO, so the bytes are copied before makePair's smart
    // pointers free it.
    return QByteArray(data, int(length));
}

test::RsaKeyPair makePair() {
    EVP_PKEY* raw = EVP_RSA_gen(2048);
    if (!raw) throw std::runtime_error("RSA key generation failed");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free_all)> priv(BIO_new(BIO_s_mem()), &BIO_free_all);
    std::unique_ptr<BIO, decltype(&BIO_free_all)> pub(BIO_new(BIO_s_mem()), &BIO_free_all);
    // The traditional writer gives the PKCS#1 "RSA PRIVATE KEY" form the client is configured with.
    PEM_write_bio_PrivateKey_traditional(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_PUBKEY(pub.get(), key.get());
    return {drain(priv.get()), drain(pub.get())};
}
}  // namespace

namespace test {

const RsaKeyPair& testKeyPair() {
    static const RsaKeyPair pair = makePair();
    return pair;
}

}  // namespace test
