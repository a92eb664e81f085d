#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

// The persistent key-value box: one JSON object in a file that only its
// owner can read (it holds the sign-in token). Every put and remove is
// written through at once, atomically (temporary file, then rename).
class AppStorageUtil {
public:
    // Opens the box in the application folder of the data root, or at an
    // explicit path (tests). A corrupt file is moved aside and logged, and
    // the box starts empty. Returns false when the box cannot be used.
    static bool init();
    static bool initAt(const QString& filePath);
    static bool isOpen();
    static QString filePath();

    // The stored value, or the default when the key is missing or null. When
    // a default of a definite kind is given and the stored value is of
    // another kind, the default is returned and the mismatch is logged.
    static QJsonValue get(const QString& key, const QJsonValue& defaultValue = QJsonValue());
    static QString getString(const QString& key, const QString& defaultValue = QString());
    static bool getBool(const QString& key, bool defaultValue);
    static double getDouble(const QString& key, double defaultValue);

    // Both answer false when the file could not be written. A failed put
    // leaves the earlier value (what the file still holds); a failed remove
    // still forgets the value for this run, so a secret being dropped is not
    // used again.
    static bool put(const QString& key, const QJsonValue& value);
    static bool remove(const QString& key);
    static bool contains(const QString& key);

    static void close();

    // What writes the file; nullptr restores the atomic write. Tests install
    // one that fails, to see how callers cope with a full or broken disk. It
    // outlives close() and init(), as a restart in a test needs.
    using Writer = std::function<bool(const QString& path, const QByteArray& bytes)>;
    static void setWriter(Writer writer);

private:
    static bool persist();
};
