// The settings file (INI) that the person running the program writes: every
// setting read from it, for each run environment.
#include "support/fuzz_env.h"

#include "utils/app_environment.h"
#include "utils/app_settings.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No database is opened here, as the other targets do, because the input reaches only the
    // settings file that start() placed in its temporary folder.
    fuzz::start(fuzz::App::core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile file(AppSettings::settingsFile());
    // Without Truncate a shorter input would keep the tail of the previous one, and a crash would
    // not replay from its input alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    // Closing writes out QFile's buffer, so the reload below reads the whole input.
    file.close();
    AppSettings::reload();
    const AppEnvironment chosen = AppSettings::runEnv();
    for (AppEnvironment env : {chosen, AppEnvironment::test, AppEnvironment::pre, AppEnvironment::release}) {
        AppSettings::httpBase(env);
        AppSettings::wsUrl(env);
        AppSettings::ossTokenHost(env);
        AppSettings::trackUrl(env);
    }
    AppSettings::ossPrivateKeyFile();
    AppSettings::guestPhone();
    AppSettings::guestCode();
    AppSettings::userAgreementUrl();
    AppSettings::privacyPolicyUrl();
    AppSettings::aboutUsUrl();
    AppSettings::downloadPageUrl();
    AppSettings::updatePublicKeyFile();
    return 0;
}
