/*
 * Loads Qt's own catalog for one fixed locale and installs it on the application once per process.
 */
#include "platform/qt_translations.h"

#include "utils/log_utils.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool QtTranslations::install(QCoreApplication& app, const QString& folder) {
    static QTranslator* installed = nullptr;
    // After a success a later call returns here and ignores its folder; a failed load leaves the
    // pointer null, so the next call tries again.
    if (installed) return true;
    const QString path = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // "qt" is the catalog that gathers Qt's modules (qtbase, qtmultimedia, …).
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(kLocale), QStringLiteral("qt"), QStringLiteral("_"), path)) {
        LogUtils::e(QStringLiteral("Qt translations not found in ") + path);
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
