#pragma once

#include "utils/async.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

// The image-preview window: at most one at a time, a sub-window process
// sized after the picture and the screen.
class WindowManagerHelper {
public:
    WindowManagerHelper() = delete;

    static constexpr QSize kFallbackSize{720, 500};
    static constexpr QSize kSmallestWindow{720, 500};
    static constexpr double kScreenShare = 0.8;

    // The size for a picture on a screen: a wide picture takes 80 % of the
    // screen's width, another one 80 % of its height, keeping its ratio;
    // 720 x 500 when either size is unusable.
    static QSizeF previewSize(const QSizeF& screen, const QSizeF& picture);

    // Measures the clicked picture (a link through its 100 px copy, or a
    // local file; Utils::getImageDimensions) against the launcher's screen
    // size, then opens the preview; `done` runs once it was asked to open.
    static void imageShowWindow(const QString& clickedPicture, const QJsonArray& pictures, int currentIndex,
                                Completion<> done = {});
    // The same for a gallery already cut into its messages (PreviewTransfer::split).
    static void imageShowWindow(const QString& clickedPicture, const QList<QByteArray>& messages, int currentIndex,
                                Completion<> done = {});

    // Closes the remembered preview and opens a new one with
    // {"args1": "Sub window", "currentIndex": index} on its command line,
    // at least 720 x 500, centred, with an empty title. The pictures follow
    // over the sub-window messenger (PreviewTransfer), before the window is
    // placed: a gallery is too long for a command line, and other users of
    // the machine can read one.
    static void createOrShowWindow(const QJsonArray& pictures, int currentIndex, double height, double width);
    static void createOrShowWindow(const QList<QByteArray>& messages, int currentIndex, double height, double width);
    static void closeWindow();
    // The remembered preview's window id, 0 when there is none.
    static int currentWindowId();
};
