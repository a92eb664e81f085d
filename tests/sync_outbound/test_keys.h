#pragma once

#include <QByteArray>

namespace test {

// An RSA key pair made when the test runs, so no key lives in the repository.
struct RsaKeyPair {
    QByteArray privatePkcs1Pem;
    QByteArray publicPem;
};

// Made once per process (key generation is slow) and shared by the tests.
const RsaKeyPair& testKeyPair();

}  // namespace test
