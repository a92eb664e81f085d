/*
 * Reads the start arguments of a sub-window and applies named window commands, with their values
 * in a JSON object, to its top-level widget. An unknown command does nothing, and neither does a
 * command that comes after the widget is gone.
 */
#include "platform/ui/sub_window_host.h"

#include "platform/app_shutdown.h"
#include "platform/native_window_title.h"
#include "utils/log_utils.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>

std::optional<SubWindowArguments> SubWindowArguments::parse(const QStringList& args, QString* error) {
    bool ok = false;
    // value() gives an empty string for a missing argument, so an empty list is refused like
    // "abc", "0" or "-3".
    const QString idText = args.value(0);
    const int id = idText.toInt(&ok);
    if (!ok || id <= 0) {
        if (error) *error = QStringLiteral("invalid window id \"%1\"").arg(idText.left(40));
        return std::nullopt;
    }
    SubWindowArguments out;
    out.windowId = id;
    const QString json = args.value(1);
    // A missing or empty text leaves the map empty without a log line; "[1, 2]" is valid JSON but
    // no object, so it is logged.
    if (!json.isEmpty()) {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject())
            out.arguments = doc.object();
        else
            LogUtils::e(QStringLiteral("sub-window argument is not a JSON object; using an empty map"));
    }
    return out;
}

SubWindowHost::SubWindowHost(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

void SubWindowHost::apply(const QString& command, const QJsonObject& a) {
    if (!m_window) return;
    if (command == QLatin1String("setFrame")) {
        // Missing or non-numeric values read as 0: without a size the frame is refused, without x
        // or y it goes to 0.
        const QSize size(a.value(QStringLiteral("width")).toInt(), a.value(QStringLiteral("height")).toInt());
        if (size.width() <= 0 || size.height() <= 0) return;
        m_window->setGeometry(QRect(QPoint(a.value(QStringLiteral("x")).toInt(), a.value(QStringLiteral("y")).toInt()), size));
    } else if (command == QLatin1String("center")) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->geometry();
            // Centred in the area that panels leave free: 800 by 600 in 1920 by 1040 at the origin
            // starts at (560, 220).
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    } else if (command == QLatin1String("setTitle")) {
        const QString title = a.value(QStringLiteral("title")).toString();
        m_window->setWindowTitle(title);
        if (title.isEmpty()) NativeWindowTitle::clear(m_window->windowHandle());
    } else if (command == QLatin1String("show")) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else if (command == QLatin1String("close")) {
        // Closing goes through the application's quit, not through the widget's close().
        AppShutdown::quit();
    }
}
