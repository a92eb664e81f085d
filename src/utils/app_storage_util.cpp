/*
 * Keeps one JSON object in memory and mirrors it to a file. init() picks the path and initAt()
 * loads it; after that, reads are answered from memory, while put() and remove() change memory
 * first and then have persist() rewrite the whole object. All of this works on the single Box
 * behind box(), and until it is open reads give defaults and changes are refused.
 */
#include "utils/app_storage_util.h"

#include "utils/app_paths.h"
#include "utils/atomic_file.h"
#include "utils/log_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {
struct Box {
    bool open = false;
    QString path;
    QJsonObject values;
    AppStorageUtil::Writer writer;
};
Box& box() {
    static Box b;
    return b;
}

const char* kindName(QJsonValue::Type t) {
    switch (t) {
    case QJsonValue::Bool: return "bool";
    case QJsonValue::Double: return "number";
    case QJsonValue::String: return "text";
    case QJsonValue::Array: return "list";
    case QJsonValue::Object: return "map";
    default: return "null";
    }
}

}  // namespace

bool AppStorageUtil::init() {
    const QString folder = AppPaths::appFolder();
    if (folder.isEmpty()) {
        LogUtils::e(QStringLiteral("AppStorageUtil.init =======> no data root"));
        return false;
    }
    return initAt(folder + QStringLiteral("/app_storage.json"));
}

bool AppStorageUtil::initAt(const QString& filePath) {
    Box& b = box();
    // Starts from a closed, empty box, so values of an earlier file cannot leak into this one and
    // an early return below leaves it closed. Only the writer is carried over.
    b = Box{{}, {}, {}, std::move(b.writer)};
    b.path = filePath;
    if (!AppPaths::ensurePrivateDir(QFileInfo(filePath).absolutePath())) {
        LogUtils::e(QStringLiteral("AppStorageUtil.init =======> cannot create folder of ") + filePath);
        return false;
    }
    QFile f(filePath);
    // A missing file is no error: the box opens empty and the first successful put() creates the
    // file.
    if (f.exists()) {
        // An unreadable file fails the opening instead of starting empty, because the next put()
        // would replace its contents.
        if (!f.open(QIODevice::ReadOnly)) {
            LogUtils::e(QStringLiteral("AppStorageUtil.init =======> cannot read ") + filePath);
            return false;
        }
        const QByteArray bytes = f.readAll();
        f.close();
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        // Valid JSON is not enough: [1,2] parses without an error but is no object, so it is
        // treated as corrupt too.
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            AppPaths::keepCorruptAside(filePath);
        } else {
            b.values = doc.object();
        }
        // Older files may have been written with a wider mode.
        QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    b.open = true;
    return true;
}

bool AppStorageUtil::isOpen() { return box().open; }
QString AppStorageUtil::filePath() { return box().path; }

QJsonValue AppStorageUtil::get(const QString& key, const QJsonValue& defaultValue) {
    const Box& b = box();
    if (!b.open) {
        LogUtils::e(QStringLiteral("AppStorageUtil.get before init =======> ") + key);
        return defaultValue;
    }
    const QJsonValue v = b.values.value(key);
    if (v.isUndefined() || v.isNull()) return defaultValue;
    // For example, a stored "yes" read with the default false is String against Bool, so false is
    // returned. A null default has no kind and lets any stored value through.
    if (!defaultValue.isNull() && !defaultValue.isUndefined() && v.type() != defaultValue.type()) {
        LogUtils::e(QStringLiteral("AppStorageUtil.get %1 =======> stored %2, expected %3")
                        .arg(key, QString::fromLatin1(kindName(v.type())),
                             QString::fromLatin1(kindName(defaultValue.type()))));
        return defaultValue;
    }
    return v;
}

QString AppStorageUtil::getString(const QString& key, const QString& defaultValue) {
    // Even a null QString becomes a JSON value of kind String, so the kind check in get() applies
    // here without an explicit default too.
    return get(key, QJsonValue(defaultValue)).toString(defaultValue);
}

bool AppStorageUtil::getBool(const QString& key, bool defaultValue) {
    return get(key, QJsonValue(defaultValue)).toBool(defaultValue);
}

double AppStorageUtil::getDouble(const QString& key, double defaultValue) {
    return get(key, QJsonValue(defaultValue)).toDouble(defaultValue);
}

bool AppStorageUtil::put(const QString& key, const QJsonValue& value) {
    Box& b = box();
    if (!b.open) {
        LogUtils::e(QStringLiteral("AppStorageUtil.put before init =======> ") + key);
        return false;
    }
    // Undefined means the key was absent, which a stored null is not; the rollback below needs the
    // difference to choose between removing and restoring.
    const QJsonValue before = b.values.value(key);
    b.values.insert(key, value);
    if (persist()) return true;
    // What the box answers stays what the file holds: a value that did not
    // reach the disk is not taken as stored.
    if (before.isUndefined())
        b.values.remove(key);
    else
        b.values.insert(key, before);
    return false;
}

bool AppStorageUtil::remove(const QString& key) {
    Box& b = box();
    if (!b.open) return false;
    if (!b.values.contains(key)) return true;
    // A removal that cannot be written still holds for this run: a sign-out
    // must not keep the token in use. The caller is told it was not stored.
    b.values.remove(key);
    // After a failed write the file still holds the key, so a restart would bring it back. The
    // next write that succeeds drops it, since the whole object is written.
    return persist();
}

bool AppStorageUtil::contains(const QString& key) { return box().open && box().values.contains(key); }

// Nothing is flushed here, as put() and remove() have already written their changes. The path is
// cleared as well.
void AppStorageUtil::close() {
    Box& b = box();
    b = Box{{}, {}, {}, std::move(b.writer)};
}

void AppStorageUtil::setWriter(Writer writer) { box().writer = std::move(writer); }

// Only reports the outcome; undoing a change in memory is left to the caller, and put() does so
// while remove() does not.
bool AppStorageUtil::persist() {
    const Box& b = box();
    const QByteArray bytes = QJsonDocument(b.values).toJson(QJsonDocument::Compact);
    const bool written =
        b.writer ? b.writer(b.path, bytes) : AtomicFile::write(b.path, bytes, AtomicFile::OwnerOnly);
    if (!written) {
        LogUtils::e(QStringLiteral("AppStorageUtil.persist =======> write failed ") + b.path);
        return false;
    }
    return true;
}
