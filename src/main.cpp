#include "config/global.h"
#include "utils/log_utils.h"

#include <QApplication>
#include <QJsonDocument>
#include <QWidget>

int main(int argc, char* argv[]) {
    LogUtils::installHandler();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parvok"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARVOK_APP_VERSION));

    const QStringList args = app.arguments().mid(1);
    const bool isSubWindow = !args.isEmpty() && args.first() == QLatin1String("multi_window");
    Global::init(isSubWindow);

    // The shell replaces this placeholder window.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Parvok"));
    window.setMinimumSize(430, 640);
    window.show();
    return app.exec();
}
