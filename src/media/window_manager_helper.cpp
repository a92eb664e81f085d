/*
 * Opens, replaces and closes the preview window, whose id is kept in one static variable.
 * imageShowWindow() asks for the screen size, measures the clicked picture and, when that answer
 * comes, computes the size and calls createOrShowWindow(). That closes the old window, creates the
 * new one, sends the gallery's messages and then places and shows it.
 */
#include "media/window_manager_helper.h"

#include "media/preview_gallery.h"
#include "media/utils_image.h"
#include "platform/multi_window_manager.h"
#include "platform/native_utils.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QVariantMap>

namespace {
// Gives a reference, so callers both read and set the id; 0 means no window.
int& rememberedWindow() {
    static int id = 0;
    return id;
}
}  // namespace

QSizeF WindowManagerHelper::previewSize(const QSizeF& screen, const QSizeF& picture) {
    if (screen.width() <= 0 || screen.height() <= 0 || picture.width() <= 0 || picture.height() <= 0)
        return QSizeF(kFallbackSize);
    // On a 1920 x 1080 screen a 100 x 50 picture has ratio 2 and gets 1536 x 768; a 50 x 100 one
    // gets 432 x 864. A square picture goes by the height.
    const double ratio = picture.width() / picture.height();
    if (ratio > 1) {
        const double width = screen.width() * kScreenShare;
        return {width, width / ratio};
    }
    const double height = screen.height() * kScreenShare;
    return {height * ratio, height};
}

void WindowManagerHelper::imageShowWindow(const QString& clickedPicture, const QJsonArray& pictures, int currentIndex,
                                          Completion<> done) {
    imageShowWindow(clickedPicture, PreviewTransfer::split(pictures, currentIndex), currentIndex, std::move(done));
}

void WindowManagerHelper::imageShowWindow(const QString& clickedPicture, const QList<QByteArray>& messages,
                                          int currentIndex, Completion<> done) {
    // A width or height absent from the answer reads as 0, which makes previewSize() use its
    // fallback.
    const QVariantMap screen = NativeUtils::sendNativeData(QStringLiteral("getScreenSize"), QVariantMap()).toMap();
    const QSizeF screenSize(screen.value(QStringLiteral("width")).toDouble(),
                            screen.value(QStringLiteral("height")).toDouble());
    Utils::getImageDimensions(clickedPicture, true, QCoreApplication::instance(),
                              [=](std::optional<QSizeF> picture) {
                                  // A picture that could not be measured becomes an invalid QSizeF
                                  // with negative sides, so the window still opens, at the
                                  // fallback size.
                                  const QSizeF size = previewSize(screenSize, picture.value_or(QSizeF()));
                                  // The height comes before the width in this call.
                                  createOrShowWindow(messages, currentIndex, size.height(), size.width());
                                  if (done) done();
                              });
}

void WindowManagerHelper::createOrShowWindow(const QJsonArray& pictures, int currentIndex, double height, double width) {
    createOrShowWindow(PreviewTransfer::split(pictures, currentIndex), currentIndex, height, width);
}

void WindowManagerHelper::createOrShowWindow(const QList<QByteArray>& messages, int currentIndex, double height,
                                             double width) {
    const qint64 started = Clock::instance().nowMs();
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    // The id is cleared before the new window is created, so a failed creation leaves 0 and not
    // the id of a closed window.
    if (rememberedWindow() != 0) {
        manager.close(rememberedWindow());
        rememberedWindow() = 0;
    }
    const QJsonObject arguments{{QStringLiteral("args1"), QStringLiteral("Sub window")},
                                {QStringLiteral("currentIndex"), currentIndex}};
    const int id = manager.createWindow(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    // Returns without a result, so imageShowWindow() runs its `done` after a failure as well.
    if (id <= 0) {
        LogUtils::e(QStringLiteral("the preview window could not be opened"));
        return;
    }
    rememberedWindow() = id;
    // Queued until the window has presented its secret, and delivered in order.
    for (const QByteArray& part : messages)
        manager.invokeMethod(id, QStringLiteral("onSend"), QString::fromUtf8(part));
    // Fractions are cut off and each side is raised on its own: 432 x 864 becomes 720 x 864, so
    // the frame may lose the picture's ratio.
    const QSize frame(qMax(int(width), kSmallestWindow.width()), qMax(int(height), kSmallestWindow.height()));
    // The frame is set at the screen's origin, so centring has to follow it. Showing comes last,
    // when size, place and title are set.
    manager.setFrame(id, QRect(QPoint(0, 0), frame));
    manager.center(id);
    manager.setTitle(id, QString());
    manager.show(id);
    LogUtils::d(QStringLiteral("Execution time: %1 ms").arg(Clock::instance().nowMs() - started));
}

// Forgetting the id makes a second call do nothing.
void WindowManagerHelper::closeWindow() {
    if (rememberedWindow() == 0) return;
    MultiWindowManager::getInstance().close(rememberedWindow());
    rememberedWindow() = 0;
}

int WindowManagerHelper::currentWindowId() { return rememberedWindow(); }
