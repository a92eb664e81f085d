#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts (the stock dialogs' "Look in", "File name", "Cancel", the
// text fields' context menus) in the interface's language: the catalogs that
// come with Qt, read from Qt's translations folder. A missing catalog is
// logged and leaves those texts in English; nothing else depends on it.
class QtTranslations {
public:
    static inline const QString kLocale = QStringLiteral("zh_CN");

    // Installs the catalogs on the application; answers whether Qt's base
    // catalog was found. Installing twice adds nothing.
    static bool install(QCoreApplication& app, const QString& folder = QString());
};
