#include "pages/content/widget/content_utils.h"

#include "constants/nte_operate_event.h"
#include "http/dio_manager.h"
#include "oss/signed_url.h"
#include "platform/utils_file.h"
#include "point/send_point_manager.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/dialog/file_select_helper.h"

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
    if (why.writeFailed || why.message.isEmpty()) {
        ToastUtil::showWarning(QString::fromUtf8(ContentUtils::kFailedText));
    } else {
        ToastUtil::showError(why.message);
    }
}
}  // namespace

void ContentUtils::downloadFile(const ContentBean& note, QWidget* context, std::shared_ptr<QStringList> savingIds,
                                const QString& fileId, const QByteArray& imageBytes, Completion<> done) {
    if (!savingIds) savingIds = std::make_shared<QStringList>();
    const QString uniqueId = note.uniqueId;
    if (savingIds->contains(uniqueId)) {
        ToastUtil::showWarning(QString::fromUtf8(kSavingText));
        if (done) done();
        return;
    }
    // Marked now, not after the questions: two saves of one note never race.
    savingIds->append(uniqueId);
    auto finish = [savingIds, uniqueId, done] {
        savingIds->removeAll(uniqueId);
        if (done) done();
    };

    const Media* media = nullptr;
    for (const Media& m : note.attachment) {
        if (!isImageNote(note.type) || m.id == fileId) {
            media = &m;
            break;
        }
    }
    if (!media) return finish();
    const QString name = AppPaths::safeSaveName(media->path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1));
    if (name.isEmpty()) return finish();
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
                const QString progressEvent = uniqueId + QStringLiteral("_upload_progress_id");
                // Written beside the target and renamed over it only when whole.
                DioManager::getInstance().downloadFile(
                    link, target, [progressEvent](double p) { EventBus::instance().emit(progressEvent, p); },
                    nullptr, [=](std::optional<bool>) { finish(); }, tellFailure);
            });
        };
        if (!QFileInfo::exists(target)) return write();
        FileSelectHelper::showExistDialog(name, view, [=](std::optional<bool> replace) {
            if (replace.value_or(false))
                write();
            else
                finish();
        });
    });
}

namespace {
bool isVoice(const QString& type) { return type == QLatin1String("voice") || type == QLatin1String("audio"); }

// A voice or audio note can be edited, copied and read as text only once it
// has a transcript.
bool hasTranscript(const ContentBean& note) {
    return ContentUtils::_isContentNotEmpty(note.content) && note.isTranslationText == TransTexting::transTextSuccess;
}

const QStringList& copyableTypes() {
    static const QStringList types{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("textAndImage"),
                                   QStringLiteral("textAndVideo")};
    return types;
}
}  // namespace

// An empty first text still counts: a note of a link alone starts with one,
// the link following it. Only a bare line break is an empty note.
bool ContentUtils::_isContentNotEmpty(const QList<ContentItem>& content) {
    return !content.isEmpty() && content.first().insert != QLatin1String("\n");
}

bool ContentUtils::getIsEdit(const ContentBean& note) {
    if (isVoice(note.type)) return hasTranscript(note);
    if (note.isParse == IsParse::parse) return false;
    return editableTypes.contains(note.type);
}

bool ContentUtils::getIsCopy(const ContentBean& note) {
    if (isVoice(note.type)) return hasTranscript(note);
    return copyableTypes().contains(note.type);
}

bool ContentUtils::getIsRelated(const ContentBean& note) {
    return _isContentNotEmpty(note.content) && note.type != QLatin1String("file");
}

bool ContentUtils::isTransTextFail(const ContentBean& note) { return isVoice(note.type) && !hasTranscript(note); }

bool ContentUtils::isText(const ContentBean& note) {
    if (isVoice(note.type)) return hasTranscript(note);
    return note.type.isEmpty() || note.type == QLatin1String("text") || note.type == QLatin1String("textAndImage") ||
           note.type == QLatin1String("textAndVideo");
}

QList<OperateItem> ContentUtils::setOperateList(const ContentBean& note, bool isEdit, bool isCopy, bool isCollect,
                                                bool isRelated, bool isTodo, bool isShare) {
    const auto item = [](NteOperateEvent e) { return NteOperateEventExtension::description(e); };
    // While an extraction runs the note's content is still changing: it may only be copied.
    if (note.isParse == IsParse::parse) return {item(NteOperateEvent::copy)};
    QList<OperateItem> out;
    if (isRelated) out << item(NteOperateEvent::related);
    if (isEdit) out << item(NteOperateEvent::edit);
    if (isCopy) out << item(NteOperateEvent::copy);
    out << item(NteOperateEvent::append);
    if (isShare) out << item(NteOperateEvent::share);
    if (isVoice(note.type) && !isCopy) out << item(NteOperateEvent::tranText);
    out << item(isTodo ? NteOperateEvent::cancelTodo : NteOperateEvent::todo);
    out << item(isCollect ? NteOperateEvent::cancleFavor : NteOperateEvent::favor);
    if (savelockTypes.contains(note.type)) out << item(NteOperateEvent::downloadOther);
    out << item(NteOperateEvent::delete_);
    return out;
}
