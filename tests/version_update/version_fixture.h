#pragma once

#include "dev_version.h"
#include "notes_server_fixture.h"
#include "platform/installer_launcher.h"
#include "support/manual_clock.h"
#include "utils/app_environment.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <ostream>

typedef struct evp_pkey_st EVP_PKEY;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(QStringLiteral(" | ")).toStdString(); }

namespace test {

// A key pair made for one test; the client gets its public half by file.
class SigningKey {
public:
    // "EC" (P-256) or "RSA" (2048 bits).
    explicit SigningKey(const char* type = "EC");
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // SHA-256 signature, as `openssl dgst -sha256 -sign` writes it.
    QByteArray sign(const QByteArray& data) const;
    // What a publisher ships beside an installer: the signature of the text
    // that binds the version to the file's digest.
    QByteArray signInstaller(const QByteArray& bytes, const QString& version) const;
    bool writePublicPem(const QString& path) const;

private:
    EVP_PKEY* m_key = nullptr;
};

// Records what the update asks of the platform, in order.
class FakeLauncher : public InstallerLauncher {
public:
    bool reveal(const QString& path) override;
    Start start(const QString& program, const QStringList& arguments) override;
    void exit(int code) override;

    QStringList calls;
    Start answer = Start::started;
};

// Global's version state back at its start values.
void resetVersionState();

// The development server with its version add-on, the client in the test
// environment with the publisher's public key configured, a fake launcher,
// a manual clock and a shown window with an overlay for the dialogs.
class VersionServerTest : public NotesServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The version the tests offer: newer than the running 1.2.3.
    static constexpr const char* kOfferedVersion = "1.3.0";
    // An installer of a few hundred kilobytes, signed as kOfferedVersion,
    // offered by the server and made Global::profile's address and version.
    QByteArray offerSignedInstaller();
    // Runs the download and waits until it ended: the launcher or a toast.
    void downloadAndWait();
    // The download host's requests.
    QList<DevStore::Received> downloads() const;
    QList<DevStore::Received> apiRequests(const QString& pathPrefix) const;
    template <typename T>
    QList<T*> dialogs() const {
        QList<T*> out;
        for (T* d : window->findChildren<T*>())
            if (!d->isPopped()) out << d;
        return out;
    }

    ScopedManualClock clock;
    std::unique_ptr<DevVersion> version;
    std::unique_ptr<SigningKey> key;
    QString keyPath;
    FakeLauncher* launcher = nullptr;
    std::unique_ptr<QWidget> window;

private:
    AppEnvironment m_env = AppEnvironment::release;
};

}  // namespace test
