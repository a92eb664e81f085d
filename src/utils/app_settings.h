#pragma once

#include <QString>

enum class AppEnvironment;

// Deployment settings: the run environment, the service hosts of each
// environment and every secret. They come from a settings file (INI) and from
// environment variables, which win; nothing here is compiled in.
//
// File: PARVOK_SETTINGS, else <data root>/tessik/settings.ini. Keys:
//   env=test|pre|release
//   [test] / [pre] / [release]  httpBase=..., wsUrl=..., ossTokenHost=..., trackUrl=...
//   [secrets]  ossPrivateKeyFile=..., guestPhone=..., guestCode=...
//   [links]    userAgreement=..., privacyPolicy=..., aboutUs=..., downloadPage=...
//   [update]   publicKeyFile=...
// Environment: PARVOK_ENV, PARVOK_HTTP_BASE, PARVOK_WS_URL, PARVOK_OSS_HOST,
//   PARVOK_OSS_PRIVATE_KEY_FILE, PARVOK_GUEST_PHONE, PARVOK_GUEST_CODE,
//   PARVOK_USER_AGREEMENT_URL, PARVOK_PRIVACY_POLICY_URL, PARVOK_ABOUT_US_URL, PARVOK_DOWNLOAD_PAGE_URL,
//   PARVOK_UPDATE_PUBLIC_KEY_FILE.
class AppSettings {
public:
    static void reload();
    static QString settingsFile();

    static AppEnvironment runEnv();
    static QString httpBase(AppEnvironment env);
    static QString wsUrl(AppEnvironment env);
    static QString ossTokenHost(AppEnvironment env);
    static QString trackUrl(AppEnvironment env);

    static QString ossPrivateKeyFile();
    static QString guestPhone();
    static QString guestCode();
    // The service's web pages the sign-in and settings pages link to.
    static QString userAgreementUrl();
    static QString privacyPolicyUrl();
    static QString aboutUsUrl();
    // The service's download page, the update dialog's fallback link.
    static QString downloadPageUrl();
    // The PEM public key of the publisher that downloaded installers must
    // be signed with; without one no installer is ever started.
    static QString updatePublicKeyFile();

    // Generic lookup: environment variable first, then "group/key" of the file.
    static QString value(const QString& envVar, const QString& fileKey);
};
