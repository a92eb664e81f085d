/*
 * Opens a separate preview window for a list of pictures and keeps at most one remembered at a
 * time. imageShowWindow works out a size from the screen and the clicked picture, and
 * createOrShowWindow closes the remembered window before it creates, places and shows the new one.
 * The id of that window is the only shared state; closeWindow and currentWindowId go by it.
 */
#include "platform/window_manager_helper.h"

#include "platform/multi_window_manager.h"
#include "platform/native_utils.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QVariantMap>

namespace {
// Zero means that no window is remembered.
int& rememberedWindow() {
    static int id = 0;
    return id;
}

// Takes the size from the image reader without decoding the whole picture. A path containing
// "https" is not read, and its invalid size, like that of an unreadable file, makes previewSize
// fall back.
QSizeF pictureSize(const QString& picture) {
    if (picture.contains(QLatin1String("https"))) return {};
    QImageReader reader(picture);
    return QSizeF(reader.size());
}
}  // namespace

QSizeF WindowManagerHelper::previewSize(const QSizeF& screen, const QSizeF& picture) {
    if (screen.width() <= 0 || screen.height() <= 0 || picture.width() <= 0 || picture.height() <= 0)
        return QSizeF(kFallbackSize);
    const double ratio = picture.width() / picture.height();
    // The longer side gets the screen share and the other follows from the ratio: a 2000 x 1000
    // picture has ratio 2, so its height is half the width. A square picture goes by the screen
    // height.
    if (ratio > 1) {
        const double width = screen.width() * kScreenShare;
        return {width, width / ratio};
    }
    const double height = screen.height() * kScreenShare;
    return {height * ratio, height};
}

void WindowManagerHelper::imageShowWindow(const QString& clickedPicture, const QJsonArray& pictures, int currentIndex) {
    // An answer without width or height reads as 0, which leads to the fallback size.
    const QVariantMap screen = NativeUtils::sendNativeData(QStringLiteral("getScreenSize"), QVariantMap()).toMap();
    const QSizeF size = previewSize(QSizeF(screen.value(QStringLiteral("width")).toDouble(),
                                           screen.value(QStringLiteral("height")).toDouble()),
                                    pictureSize(clickedPicture));
    // Height comes before width here, the reverse of QSizeF.
    createOrShowWindow(pictures, currentIndex, size.height(), size.width());
}

void WindowManagerHelper::createOrShowWindow(const QJsonArray& pictures, int currentIndex, double height, double width) {
    const qint64 started = Clock::instance().nowMs();
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    if (rememberedWindow() != 0) {
        manager.close(rememberedWindow());
        // Forgotten before the new window is created, so a failed creation leaves no stale id
        // behind.
        rememberedWindow() = 0;
    }
    const QJsonObject arguments{{QStringLiteral("args1"), QStringLiteral("Sub window")},
                                {QStringLiteral("args2"), pictures},
                                {QStringLiteral("currentIndex"), currentIndex}};
    const int id = manager.createWindow(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    if (id <= 0) {
        LogUtils::e(QStringLiteral("the preview window could not be opened"));
        return;
    }
    rememberedWindow() = id;
    const QSize frame(qMax(int(width), kSmallestWindow.width()), qMax(int(height), kSmallestWindow.height()));
    // Must come before center: the frame sits at (0, 0) and would undo the centring.
    manager.setFrame(id, QRect(QPoint(0, 0), frame));
    manager.center(id);
    manager.setTitle(id, QString());
    manager.show(id);
    LogUtils::d(QStringLiteral("Execution time: %1 ms").arg(Clock::instance().nowMs() - started));
}

void WindowManagerHelper::closeWindow() {
    if (rememberedWindow() == 0) return;
    MultiWindowManager::getInstance().close(rememberedWindow());
    rememberedWindow() = 0;
}

int WindowManagerHelper::currentWindowId() { return rememberedWindow(); }
