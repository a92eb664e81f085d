/*
 * Prepares a whole update scenario for a test: it generates a signing key, writes the public half
 * to a file named by an environment variable, and registers a launcher that only records calls. A
 * test then offers a signed installer, runs the download and reads the recorded calls, the toasts
 * or the server's request log. The scenario lives partly in process-wide state (Global, the
 * environment, the service registry), so set-up has to finish before the client code runs and
 * tear-down puts the version flags and the run environment back.
 */
#include "version_fixture.h"

#include "app/download_update_helper.h"
#include "config/global.h"
#include "pages/content/widget/content_page_services.h"
#include "utils/installer_signature.h"
#include "utils/service_registry.h"
#include "widget/overlay_host.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace test {

SigningKey::SigningKey(const char* type) {
    // Any text other than "RSA" gives a P-256 key. If generation fails, m_key is null.
    m_key = qstrcmp(type, "RSA") == 0 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048))
                                      : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
}

SigningKey::~SigningKey() { EVP_PKEY_free(m_key); }

QByteArray SigningKey::sign(const QByteArray& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray out;
    // The first EVP_DigestSign call has no buffer and only reports the largest possible length. An
    // EC signature is DER-encoded and can turn out shorter, so the second call's length trims the
    // array again. A failure at any step returns an empty array.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1) {
        out.resize(qsizetype(length));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1)
            out.resize(qsizetype(length));
        else
            out.clear();
    }
    EVP_MD_CTX_free(ctx);
    return out;
}

QByteArray SigningKey::signInstaller(const QByteArray& bytes, const QString& version) const {
    return sign(InstallerSignature::signedMessage(version, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)));
}

bool SigningKey::writePublicPem(const QString& path) const {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PUBKEY(bio, m_key) != 1) {
        BIO_free(bio);
        return false;
    }
    char* data = nullptr;
    // The data pointer refers to memory owned by the BIO, so the file is written before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio, &data);
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
    BIO_free(bio);
    return ok;
}

bool FakeLauncher::reveal(const QString& path) {
    calls << QStringLiteral("reveal ") + path;
    return true;
}

InstallerLauncher::Start FakeLauncher::start(const QString& program, const QStringList& arguments) {
    calls << (QStringLiteral("start ") + program + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments.join(' ')));
    return answer;
}

// Only the code is recorded. The test process keeps running, so code after the exit request still
// executes.
void FakeLauncher::exit(int code) { calls << QStringLiteral("exit %1").arg(code); }

void resetVersionState() {
    Global::isUpataSys = false;
    Global::isForceUpataSys = false;
    Global::profile = SysVersion();
    Global::changeBlog.clear();
    Global::newVersion.set(QStringLiteral("1.0.0"));
}

void VersionServerTest::SetUp() {
    NotesServerTest::SetUp();
    m_env = Global::runEnv;
    Global::runEnv = AppEnvironment::test;
    Global::appVersion = QStringLiteral("1.2.3");
    resetVersionState();
    version = std::make_unique<DevVersion>(*server);
    ASSERT_TRUE(version->isListening());
    key = std::make_unique<SigningKey>();
    keyPath = root() + QStringLiteral("/publisher.pem");
    ASSERT_TRUE(key->writePublicPem(keyPath));
    qputenv("PARVOK_UPDATE_PUBLIC_KEY_FILE", keyPath.toUtf8());
    auto fake = std::make_unique<FakeLauncher>();
    // The raw pointer is taken before ownership moves to the registry; launcher is therefore a
    // borrowed view and must not be deleted here.
    launcher = fake.get();
    ServiceRegistry::put<InstallerLauncher>(std::move(fake));
    // Whatever offers an update makes the manager first; it installs the dialogs.
    VersionUpdateDialogManager::getInstance();
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    OverlayHost::attach(window.get());
    window->show();
}

void VersionServerTest::TearDown() {
    window.reset();
    version.reset();
    qunsetenv("PARVOK_UPDATE_PUBLIC_KEY_FILE");
    resetVersionState();
    Global::runEnv = m_env;
    NotesServerTest::TearDown();
}

QByteArray VersionServerTest::offerSignedInstaller() {
    QByteArray bytes;
    // The i / 251 term shifts the pattern by one every 251 bytes, so it does not simply repeat
    // every 256. At i = 251 the sum is 1757 + 1 = 1758, which gives 222 rather than 221. The total
    // is 307200 bytes.
    for (int i = 0; i < 300 * 1024; ++i) bytes.append(char((i * 7 + i / 251) & 0xFF));
    version->setInstaller(bytes, key->signInstaller(bytes, QString::fromLatin1(kOfferedVersion)));
    // Filling the profile directly lets a test start the download without running a version check
    // first.
    Global::profile.downloadUrl = version->installerUrl();
    Global::profile.latestVersion = QString::fromLatin1(kOfferedVersion);
    return bytes;
}

void VersionServerTest::downloadAndWait() {
    DownloadUpdateHelper::DownloadUpdate(window.get());
    // Either list being non-empty ends the wait, so entries left from an earlier download must be
    // cleared before calling this again.
    EXPECT_TRUE(waitUntil([&] { return !launcher->calls.isEmpty() || !toasts.isEmpty(); }));
}

QList<DevStore::Received> VersionServerTest::downloads() const { return server->store().received(QStringLiteral("download")); }

QList<DevStore::Received> VersionServerTest::apiRequests(const QString& pathPrefix) const {
    QList<DevStore::Received> out;
    for (const auto& r : server->store().received(QStringLiteral("api")))
        if (r.path.startsWith(pathPrefix)) out << r;
    return out;
}

}  // namespace test
