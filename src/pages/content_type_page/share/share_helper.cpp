/*
 * Turns a widget into PNG bytes and puts them on the clipboard or into a folder the user picks.
 * Both routes go through captureUint8List, where PictureWait holds the rendering back until no
 * ShareNoteInfo under the widget is loading, and render then paints the widget enlarged by
 * kPixelRatio. The remaining steps run in callbacks that can fire before the starting call returns
 * or long after it, so widgets are held in QPointers and the bytes by value. A failed capture is
 * logged and arrives as an empty optional.
 */
#include "pages/content/widget/share_helper.h"

#include "pages/content_type_page/share/share_note_info.h"
#include "pages/content_type_page/share/share_page.h"
#include "platform/utils_file.h"
#include "point/send_point_manager.h"
#include "utils/date_format_util.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/common/show_base_page.h"
#include "widget/dialog/file_select_helper.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <exception>
#include <memory>

namespace {

void logFailure(const QString& what) { LogUtils::e(QStringLiteral("分享图片 =======> ") + what); }

std::optional<QByteArray> render(QWidget* area) {
    if (!area) {
        logFailure(QStringLiteral("no area to capture"));
        return std::nullopt;
    }
    // Applies a pending layout now, so that the children are in place before the size is read and
    // the area is painted.
    if (area->layout()) area->layout()->activate();
    const QSize size = area->size();
    // An empty area or a size too large to allocate leaves the image null, which the check below
    // turns into a logged failure.
    QImage image(size * ShareHelper::kPixelRatio, QImage::Format_ARGB32_Premultiplied);
    if (size.isEmpty() || image.isNull()) {
        logFailure(QStringLiteral("cannot render an area of %1x%2").arg(size.width()).arg(size.height()));
        return std::nullopt;
    }
    // Has to be set before render, so that the painter works in layout pixels over the whole
    // image. At a ratio of 3 the area would otherwise fill only the top left ninth.
    image.setDevicePixelRatio(ShareHelper::kPixelRatio);
    // A new QImage holds undefined memory, so spots that no widget paints need a colour first.
    image.fill(Qt::white);
    area->render(&image);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        logFailure(QStringLiteral("PNG encoding failed"));
        return std::nullopt;
    }
    return png;
}

// Holds a capture back until no note body in the area waits for a picture;
// the area going away ends the wait (and the capture gives none).
class PictureWait : public QObject {
public:
    // The object has no parent and frees itself in finish; the connection to destroyed brings that
    // about when the area goes first.
    PictureWait(QWidget* area, std::function<void()> ready) : m_area(area), m_ready(std::move(ready)) {
        connect(area, &QObject::destroyed, this, &PictureWait::finish);
        for (ShareNoteInfo* info : area->findChildren<ShareNoteInfo*>())
            connect(info, &ShareNoteInfo::loadStateChanged, this, &PictureWait::check);
    }
    // The signal tells only that something changed, so the bodies are asked again each time.
    void check() {
        if (!m_area) return finish();
        for (ShareNoteInfo* info : m_area->findChildren<ShareNoteInfo*>())
            if (info->isLoading()) return;
        finish();
    }

private:
    // Taking m_ready out makes the callback run once, even if another signal arrives before the
    // deferred delete. The delete is queued before the call, so a throwing callback does not leak
    // this object.
    void finish() {
        if (auto ready = std::exchange(m_ready, nullptr)) {
            deleteLater();
            ready();
        }
    }
    QPointer<QWidget> m_area;
    std::function<void()> m_ready;
};

bool writeFile(const QString& path, const QByteArray& bytes, QWidget* context) {
    // Written beside the target and renamed over it: a failed write leaves
    // whatever file was there before untouched.
    const bool ok = Utils::saveUint8ListFile(path, bytes);
    if (ok)
        ToastUtil::showSuccessToast(context, ShareHelper::kSaved);
    else
        ToastUtil::showWaringToast(context, ShareHelper::kSaveFailed);
    return ok;
}

// Steps after the picture is had: nothing without a folder, else the file,
// asking before it replaces one.
void saveInto(const std::optional<QString>& folder, const QByteArray& bytes, const QString& name,
              QPointer<QWidget> context, std::function<void()> finish) {
    if (!folder) return finish();
    SendPointManager::instance().sendPointActionType(PointActionType::imageSave);
    // The platform's own separator: a backslash would be part of the name
    // outside Windows.
    const QString path = QDir(*folder).filePath(name);
    if (!QFileInfo::exists(path)) {
        writeFile(path, bytes, context);
        return finish();
    }
    // The answer may come after this function has returned, so the lambda holds copies. No answer
    // counts as a refusal, and an error is caught here so that finish still runs.
    FileSelectHelper::showExistDialog(name, context, [=](std::optional<bool> replace) {
        try {
            if (replace.value_or(false)) writeFile(path, bytes, context);
        } catch (const std::exception& error) {
            logFailure(QString::fromUtf8(error.what()));
        }
        finish();
    });
}

}  // namespace

void ShareHelper::showSharePage(const ContentBean& note, QWidget* context) {
    ShowBasePage::show(context, new SharePage(note));
}

// Keeps an instance that is already registered, so repeated calls change nothing.
void ShareHelper::registerInstance() {
    if (!ServiceRegistry::isRegistered<ShareHelper>()) ServiceRegistry::put(std::make_unique<ShareHelper>());
}

// The millisecond count keeps the names of successive saves apart; if the name is taken all the
// same, saveInto asks first.
QString ShareHelper::fileName() {
    return QString::number(DateFormatUtil::getMilliSecondsSinceEpoch()) + QStringLiteral("_parvok.png");
}

void ShareHelper::captureUint8List(QWidget* area, Completion<std::optional<QByteArray>> done) {
    // PictureWait connects to the area and searches it, so null has to be turned away before that.
    if (!area) {
        logFailure(QStringLiteral("no area to capture"));
        if (done) done(std::nullopt);
        return;
    }
    QPointer<QWidget> guard(area);
    auto* wait = new PictureWait(area, [guard, done] {
        std::optional<QByteArray> bytes;
        try {
            bytes = render(guard);
        } catch (const std::exception& error) {
            logFailure(QString::fromUtf8(error.what()));
        }
        // Outside the try, so that an exception from done is not logged as a failed rendering.
        if (done) done(bytes);
    });
    // Needed even when the pictures are all loaded, since no signal would come then. The isLoading
    // call behind it also requests missing thumbnails.
    wait->check();
}

void ShareHelper::saveImageToLocal(QWidget* area, QWidget* context, Completion<> done) {
    QPointer<QWidget> owner(context);
    QPointer<QWidget> sheet(area);
    // Shared ending for cancel, failure and success: the usage event first, then the caller's
    // done.
    auto finish = [done] {
        PointActionTypeSend::send(PointActionType::shareSavePic);
        if (done) done();
    };
    try {
        const QString name = fileName();
        // Answered even when the dialog closed meanwhile, so the usage event is
        // always reported; the capture then finds no area.
        FileSelectHelper::onSaveFile(nullptr, [=](std::optional<QString> folder) {
            // A cancelled picker ends here: nothing to capture, nothing to say.
            if (!folder) return finish();
            captureUint8List(sheet, [=](std::optional<QByteArray> bytes) {
                // The outer try does not cover this callback when it runs late, so it has its own.
                // A sheet gone by now yields no bytes and ends in the failure toast.
                try {
                    if (!bytes) {
                        ToastUtil::showWaringToast(owner, kSaveFailed);
                        return finish();
                    }
                    saveInto(folder, *bytes, name, owner, finish);
                } catch (const std::exception& error) {
                    logFailure(QString::fromUtf8(error.what()));
                    finish();
                }
            });
        });
    } catch (const std::exception& error) {
        logFailure(QString::fromUtf8(error.what()));
        finish();
    }
}

void ShareHelper::copyImageToClipboard(QWidget* area, QWidget* context, Completion<> done) {
    QPointer<QWidget> owner(context);
    captureUint8List(area, [owner, done](std::optional<QByteArray> bytes) {
        try {
            QClipboard* board = QGuiApplication::clipboard();
            if (bytes && board) {
                auto* mime = new QMimeData;
                // The encoded bytes serve programs that read PNG directly, the decoded image lets
                // Qt offer the platform's own formats. The clipboard takes ownership of mime.
                mime->setData(QStringLiteral("image/png"), *bytes);
                mime->setImageData(QImage::fromData(*bytes, "PNG"));
                board->setMimeData(mime);
                SendPointManager::instance().sendPointActionType(PointActionType::imageCopy);
                ToastUtil::showSuccessToast(owner, kCopied);
            }
        } catch (const std::exception& error) {
            logFailure(QString::fromUtf8(error.what()));
        }
        PointActionTypeSend::send(PointActionType::shareWechat);
        if (done) done();
    });
}
