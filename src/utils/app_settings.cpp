/*
 * Each getter hands an environment variable's name and an INI key to value(), which tries the
 * variable first and then the file. The host getters go through hostValue(), which puts the
 * environment's name in front of the key. One QSettings object serves the file lookups: it is
 * built by the first lookup that the environment does not answer and is kept until reload() drops
 * it.
 */
#include "utils/app_settings.h"

#include "utils/app_environment.h"
#include "utils/app_paths.h"

#include <QSettings>
#include <memory>

namespace {
std::unique_ptr<QSettings>& fileSettings() {
    static std::unique_ptr<QSettings> s;
    return s;
}

QSettings& file() {
    auto& s = fileSettings();
    // The path is taken once, when the object is built. A later change of PARVOK_SETTINGS or of
    // the data root leads to another file only after reload().
    if (!s) s = std::make_unique<QSettings>(AppSettings::settingsFile(), QSettings::IniFormat);
    return *s;
}

// With name(env) answering "test", wsUrl is looked up as "test/wsUrl". The variable's name carries
// no environment, so a set PARVOK_WS_URL wins for whichever env is passed.
QString hostValue(AppEnvironment env, const char* envVar, const char* key) {
    return AppSettings::value(QString::fromLatin1(envVar),
                              AppEnvironments::name(env) + QLatin1Char('/') + QString::fromLatin1(key));
}
}  // namespace

void AppSettings::reload() { fileSettings().reset(); }

// Empty when there is neither an explicit file nor a data root; value() then works from
// environment variables alone.
QString AppSettings::settingsFile() {
    const QString explicitFile = qEnvironmentVariable("PARVOK_SETTINGS");
    if (!explicitFile.isEmpty()) return explicitFile;
    const QString root = AppPaths::dataRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/tessik/settings.ini");
}

QString AppSettings::value(const QString& envVar, const QString& fileKey) {
    if (!envVar.isEmpty()) {
        // A variable set to an empty text counts as unset, so it cannot blank out a value of the
        // file.
        const QString fromEnv = qEnvironmentVariable(envVar.toLatin1().constData());
        if (!fromEnv.isEmpty()) return fromEnv;
    }
    // Checked before file(), so that no QSettings is built on an empty path. A key missing from
    // the file gives an empty string as well, so callers cannot tell the two apart.
    if (settingsFile().isEmpty()) return QString();
    return file().value(fileKey).toString();
}

AppEnvironment AppSettings::runEnv() {
    // When nothing is configured the name is empty, and fromName() decides what that means.
    const QString name = value(QStringLiteral("PARVOK_ENV"), QStringLiteral("env"));
    return AppEnvironments::fromName(name);
}

QString AppSettings::httpBase(AppEnvironment env) { return hostValue(env, "PARVOK_HTTP_BASE", "httpBase"); }
QString AppSettings::wsUrl(AppEnvironment env) { return hostValue(env, "PARVOK_WS_URL", "wsUrl"); }
QString AppSettings::ossTokenHost(AppEnvironment env) { return hostValue(env, "PARVOK_OSS_HOST", "ossTokenHost"); }
QString AppSettings::trackUrl(AppEnvironment env) { return hostValue(env, "PARVOK_TRACK_URL", "trackUrl"); }

QString AppSettings::ossPrivateKeyFile() {
    return value(QStringLiteral("PARVOK_OSS_PRIVATE_KEY_FILE"), QStringLiteral("secrets/ossPrivateKeyFile"));
}
QString AppSettings::guestPhone() {
    return value(QStringLiteral("PARVOK_GUEST_PHONE"), QStringLiteral("secrets/guestPhone"));
}
QString AppSettings::guestCode() {
    return value(QStringLiteral("PARVOK_GUEST_CODE"), QStringLiteral("secrets/guestCode"));
}
QString AppSettings::userAgreementUrl() {
    return value(QStringLiteral("PARVOK_USER_AGREEMENT_URL"), QStringLiteral("links/userAgreement"));
}
QString AppSettings::privacyPolicyUrl() {
    return value(QStringLiteral("PARVOK_PRIVACY_POLICY_URL"), QStringLiteral("links/privacyPolicy"));
}
QString AppSettings::aboutUsUrl() {
    return value(QStringLiteral("PARVOK_ABOUT_US_URL"), QStringLiteral("links/aboutUs"));
}
QString AppSettings::downloadPageUrl() {
    return value(QStringLiteral("PARVOK_DOWNLOAD_PAGE_URL"), QStringLiteral("links/downloadPage"));
}
QString AppSettings::updatePublicKeyFile() {
    return value(QStringLiteral("PARVOK_UPDATE_PUBLIC_KEY_FILE"), QStringLiteral("update/publicKeyFile"));
}
