/*
 * Runs the HTTP client against a TLS server on loopback whose certificate no authority vouches
 * for, and checks that the request fails as an error. The helper builds key and certificate with
 * OpenSSL and passes them to Qt as PEM text; the test serves them from a QSslServer in its own
 * thread, so the server side moves on while the wait below runs.
 */
#include "http/dio_manager.h"
#include "transport_fixture.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// A key and a certificate signed by that key alone: nothing vouches for it.
std::pair<QSslKey, QSslCertificate> selfSigned() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so the dates give no reason of their own to refuse the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself, which with the signature by the same key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // The pointer leads into the BIO's own buffer, so the bytes are copied before BIO_free
        // releases it.
        QByteArray out(data, int(n));
        BIO_free(bio);
        return out;
    };
    const QByteArray certPem = pem([cert](BIO* b) { PEM_write_bio_X509(b, cert); });
    const QByteArray keyPem = pem([key](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return {QSslKey(keyPem, QSsl::Rsa), QSslCertificate(certPem)};
}

class TlsTest : public test::TransportTest {};

TEST_F(TlsTest, AnUntrustedCertificateFailsTheRequest) {
    const auto [key, cert] = selfSigned();
    ASSERT_FALSE(cert.isNull());
    QSslServer tls;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert);
    conf.setPrivateKey(key);
    tls.setSslConfiguration(conf);
    int handshakes = 0;
    // Counted to show that the client got as far as TLS and did not fail at connecting.
    QObject::connect(&tls, &QSslServer::startedEncryptionHandshake, &owner, [&](QSslSocket*) { ++handshakes; });
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));

    bool finished = false;
    std::optional<int> code;
    // Starts as a string, so that a null afterwards can only come from the callback.
    QJsonValue result = "unset";
    HttpOptions options{[&](std::optional<int> c, const QString&) { code = c; }, true};
    DioManager::getInstance().executeGet(QStringLiteral("https://127.0.0.1:%1/v1/user/info").arg(tls.serverPort()), {},
                                         &owner, [&](const QJsonValue& v) {
                                             finished = true;
                                             result = v;
                                         }, options);
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 15000));
    EXPECT_GE(handshakes, 1);
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(toasts.isEmpty());  // a certificate failure is not a network toast
}

}  // namespace
