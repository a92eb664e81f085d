#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

// The launcher channel "cn.iparvok.plugin": native questions answered inside
// the process by handlers registered per method name. The three methods in
// use ("getScreenSize", "getMacAddress", "readFileFromClipboard") are built in.
class NativeUtils {
public:
    NativeUtils() = delete;

    static constexpr const char* kChannel = "cn.iparvok.plugin";
    using Handler = std::function<QVariant(const QVariant& argument)>;

    // Invokes the method; an unknown method or a failing handler is logged
    // and gives a null QVariant.
    static QVariant sendNativeData(const QString& method, const QVariant& argument = QVariant());

    // Replaces a method's handler (tests, other platforms); an empty handler
    // restores the built-in one.
    static void setHandler(const QString& method, Handler handler);

    // The built-in answers.
    static QVariantMap screenSize();
    static QString macAddress();
    // The local files on the clipboard, or a null QVariant when there are none.
    static QVariant filesFromClipboard();
};
