/*
 * Acts as a mirror at the far end of the messenger: whatever reaches this process goes back to
 * window 0 under a method name that says which way it came in, "echo" for bus calls and "control"
 * for control commands. Both handlers are set before the first "onReceived" report goes out, and
 * the event loop then serves them until a "close" arrives.
 */
#include "platform/multi_window_manager.h"
#include "utils/event_bus.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

// Started by the messenger as "multi_window <id> <json>". It tells the main
// window its arguments and whether the secret is still visible, echoes every
// call from the main window, and ends on "close".
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Dropping the program's name puts "multi_window" at 0, the window id at 1 and the JSON at 2;
    // value() gives an empty string for a missing one.
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) != QLatin1String("multi_window")) return 3;
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    manager.setSubWindowId(args.value(1).toInt());
    manager.initListen();

    QObject owner;
    eventBus().on(QStringLiteral("multiWindowManager"), &owner, [&manager](const QVariant& call) {
        manager.invokeMethod(0, QStringLiteral("echo"), QJsonValue::fromVariant(call));
    });
    QObject::connect(&manager, &MultiWindowManager::controlReceived, &app,
                     [&app, &manager](const QString& command, const QJsonObject& arguments) {
                         if (command == QLatin1String("close")) {
                             // Quitting before the forward below means that "close" is never
                             // reported back as a "control" call.
                             app.quit();
                             return;
                         }
                         manager.invokeMethod(0, QStringLiteral("control"),
                                              QJsonObject{{QStringLiteral("command"), command},
                                                          {QStringLiteral("arguments"), arguments}});
                     });
    manager.invokeMethod(0, QStringLiteral("onReceived"),
                         QJsonObject{{QStringLiteral("argv"), QJsonArray::fromStringList(args)},
                                     {QStringLiteral("secretInEnvironment"),
                                      qEnvironmentVariableIsSet(MultiWindowManager::kSecretVariable)}});
    return app.exec();
}
