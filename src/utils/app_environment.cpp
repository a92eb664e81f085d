/*
 * Maps the run environment to its name and database file, and a name back to the environment, with
 * release as the answer for whatever is not recognised.
 */
#include "utils/app_environment.h"

QString AppEnvironments::name(AppEnvironment env) {
    switch (env) {
    case AppEnvironment::test: return QStringLiteral("test");
    case AppEnvironment::pre: return QStringLiteral("pre");
    // Leads to the return below, which also answers a value without a case, such as a cast 1.
    case AppEnvironment::release: break;
    }
    return QStringLiteral("release");
}

AppEnvironment AppEnvironments::fromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("test")) return AppEnvironment::test;
    if (n == QLatin1String("pre")) return AppEnvironment::pre;
    return AppEnvironment::release;
}

QString AppEnvironments::databaseFileName(AppEnvironment env) {
    switch (env) {
    case AppEnvironment::test: return QStringLiteral("parvokMsgWsTest.db");
    case AppEnvironment::pre: return QStringLiteral("parvokMsgWsBeta.db");
    case AppEnvironment::release: break;
    }
    return QStringLiteral("parvokMsgWs.db");
}
