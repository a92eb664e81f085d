/*
 * Saves one attachment of a note as a chain of callbacks: pick the attachment, ask for a folder,
 * ask before replacing an existing file, then write the bytes or download. The steps share the
 * list of ids being saved and the `finish` closure, which clears the id and calls `done`. Once the
 * id is in the list, an early exit has to go through `finish`, or later saves of that note would
 * be refused.
 */
#include "pages/content/content_utils.h"

#include "config/app_paths.h"
#include "http/dio_manager.h"
#include "platform/ui/file_select_helper.h"
#include "utils/event_bus.h"
#include "utils/point/send_point_manager.h"
#include "utils/signed_url.h"
#include "utils/toast_util.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {
bool isImageNote(const QString& type) {
    return type == QLatin1String("image") || type == QLatin1String("textAndImage");
}
bool isPictureOrVideo(const QString& type) {
    return isImageNote(type) || type == QLatin1String("video") || type == QLatin1String("textAndVideo");
}

// A failed transfer shows the HTTP client's text for it; a file that could
// not be written, or a transfer without such a text, the save's own.
void tellFailure(const DioManager::DownloadFailure& why) {
    // A write failure wins even when the client also supplied a text.
    if (why.writeFailed || why.message.isEmpty()) {
        ToastUtil::showWarning(QString::fromUtf8(ContentUtils::kFailedText));
    } else {
        ToastUtil::showError(why.message);
    }
}
}  // namespace

void ContentUtils::downloadFile(const ContentBean& note, QWidget* context, std::shared_ptr<QStringList> savingIds,
                                const QString& fileId, const QByteArray& imageBytes, Completion<> done) {
    // With no list given the mark lives in a private one, so such calls do not hold each other
    // back.
    if (!savingIds) savingIds = std::make_shared<QStringList>();
    const QString uniqueId = note.uniqueId;
    if (savingIds->contains(uniqueId)) {
        ToastUtil::showWarning(QString::fromUtf8(kSavingText));
        // Calls `done` directly: `finish` would remove the mark of the save still running.
        if (done) done();
        return;
    }
    // Marked now, not after the questions: two saves of one note never race.
    savingIds->append(uniqueId);
    auto finish = [savingIds, uniqueId, done] {
        // The mark goes before `done` runs, so `done` may start the same save again.
        savingIds->removeAll(uniqueId);
        if (done) done();
    };

    const Media* media = nullptr;
    for (const Media& m : note.attachment) {
        // Image notes need the exact id; other notes take the first entry, whatever `fileId` says.
        if (!isImageNote(note.type) || m.id == fileId) {
            media = &m;
            break;
        }
    }
    if (!media) return finish();
    // Both separators are cut: "a/b\c.png" gives "b\c.png", then "c.png".
    const QString name = AppPaths::safeBaseName(media->path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1));
    if (name.isEmpty()) return finish();
    // Copied because `media` points into the caller's note, which may be gone when the dialogs
    // answer.
    const Media attachment = *media;
    const QString type = note.type;
    QPointer<QWidget> view = context;

    FileSelectHelper::onSaveFile(nullptr, [=](std::optional<QString> folder) {
        if (!folder) return finish();
        SendPointManager::instance().sendPointActionType(isPictureOrVideo(type) ? PointActionType::imageSave
                                                                                 : PointActionType::fileSave);
        const QString target = AppPaths::safeJoin(*folder, name);
        if (target.isEmpty()) return finish();

        auto write = [=] {
            if (isImageNote(type)) {
                if (!Utils::saveOtherFile(target, imageBytes)) ToastUtil::showWarning(QString::fromUtf8(kFailedText));
                return finish();
            }
            if (attachment.url.isEmpty()) return finish();
            // The save runs to its end even when the view closes, so its mark is always cleared.
            SignedUrl::getOssUrl(attachment.path, QCoreApplication::instance(), [=](const QString& link) {
                if (link.isEmpty()) {
                    ToastUtil::showWarning(QString::fromUtf8(kFailedText));
                    return finish();
                }
                // Progress goes out under the note's id, so a listener can follow one note's
                // download among several.
                const QString progressEvent = uniqueId + QStringLiteral("_upload_progress_id");
                // Written beside the target and renamed over it only when whole.
                DioManager::getInstance().downloadFile(
                    link, target, [progressEvent](double p) { EventBus::instance().emit(progressEvent, p); },
                    nullptr, [=](std::optional<bool>) { finish(); }, tellFailure);
            });
        };
        if (!QFileInfo::exists(target)) return write();
        FileSelectHelper::showExistDialog(name, view, [=](std::optional<bool> replace) {
            // A question closed without an answer counts as no, and the existing file stays.
            if (replace.value_or(false))
                write();
            else
                finish();
        });
    });
}

// Filled in with the card operations.
bool ContentUtils::_isContentNotEmpty(const QList<ContentItem>&) { return false; }
bool ContentUtils::getIsEdit(const ContentBean&) { return false; }
bool ContentUtils::getIsCopy(const ContentBean&) { return false; }
bool ContentUtils::getIsRelated(const ContentBean&) { return false; }
bool ContentUtils::isTransTextFail(const ContentBean&) { return false; }
bool ContentUtils::isText(const ContentBean&) { return false; }
QList<OperateItem> ContentUtils::setOperateList(const ContentBean&, bool, bool, bool, bool, bool, bool) { return {}; }
