#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Sharing a note as a picture: the share dialog, the capture of its marked
// area as a PNG, saving that PNG into a folder the user picks and copying
// it to the clipboard. The note card's "分享" entry finds the instance in
// the ServiceRegistry and calls showSharePage (tests put a stand-in there).
// Declared here, beside the other seams of the notes page, so the card
// operations below the dialog can reach it; it is defined with the dialog
// (content_type_page/share/share_helper.cpp).
class ShareHelper {
public:
    static constexpr qreal kPixelRatio = 3.0;
    static inline const QString kSaveFailed = QStringLiteral("保存失败，请重试");
    static inline const QString kSaved = QStringLiteral("保存成功");
    static inline const QString kCopied = QStringLiteral("复制成功");

    virtual ~ShareHelper() = default;

    // Opens the share dialog for the note over the context's window;
    // nothing happens when it closes.
    virtual void showSharePage(const ContentBean& note, QWidget* context);
    // Puts an instance in the ServiceRegistry unless one is there.
    static void registerInstance();

    // The PNG of the area at three image pixels per layout pixel, once
    // every picture in it has loaded; none (logged) when there is no area
    // or rendering or encoding fails.
    static void captureUint8List(QWidget* area, Completion<std::optional<QByteArray>> done);
    // Asks for a folder and saves the area's PNG there under fileName(),
    // asking first before it replaces a file of that name. `done` runs at
    // the end, whatever happened.
    static void saveImageToLocal(QWidget* area, QWidget* context, Completion<> done = {});
    // Puts the area's PNG on the clipboard; nothing when it cannot be had.
    static void copyImageToClipboard(QWidget* area, QWidget* context, Completion<> done = {});

    // "<seconds since the epoch>_parvok.png", from the application clock.
    static QString fileName();
};
