/*
 * Holds the editing state of one open note and turns it into a save. initData() copies the note's
 * attachments into imageList and its text into a quill controller, and attachEditor() then adds
 * the typed-text handling, which needs both that controller and the editor widget. Picks, pastes
 * and removals replace the value of imageList and notify its listeners. updateContent() gathers
 * text, media and note into a Setup and hands it to EditContentSave. A table in the service
 * registry owns the controllers by tag, and views reach them through plain pointers.
 */
#include "pages/content/widget/edit_content/edit_content_controller.h"

#include "widget/media/video_preview_mac_page.h"

#include "config/model_creator.h"
#include "media/window_manager_helper.h"
#include "oss/upload_path_guard.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/edit_content/edit_content_save.h"
#include "pages/content/widget/picked_media.h"
#include "platform/utils_file.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/media/video_preview_mac_page.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QFileInfo>
#include <QHash>
#include <exception>

namespace {

// A missing action counts as 0. The value 2 marks an uploaded file as removed, as removeEntry()
// sets it.
qint64 actionOf(const Media& m) { return m.action.value_or(0); }

Media localMedia(const QString& path, const QString& type) {
    Media m = ModelCreator::CreateMedia(path, 1);
    m.type = type;
    // QFileInfo gives 0 for a file that does not exist. updateContent() reads the size again
    // before a save.
    m.size = QFileInfo(path).size();
    return m;
}

// The in-place editor's typed-text rule: in @ mode a blank is part of the
// token; a blank or line break always stops the tag style; an emptied tag
// token hides the pop-ups; with no token open the #word at the caret is
// marked anew.
TypedCharacterHandler::Rules inPlaceRules() {
    TypedCharacterHandler::Rules rules;
    rules.atBlankEndsTagOnly = false;
    rules.blank = TypedCharacterHandler::BlankRule::stopsAnyTag;
    rules.emptyTagTokenHides = true;
    rules.repair = TypedCharacterHandler::RepairRule::repair;
    rules.tagPickMarks = true;
    return rules;
}

}  // namespace

EditContentController::EditContentController(bool isAppend, ContentController* page, ContentListController* listVm,
                                             SocketManagerUtil* channel, QObject* parent)
    : QObject(parent),
      isAppend(isAppend),
      m_page(page ? page : ServiceRegistry::find<ContentController>()),
      m_listVm(listVm ? listVm : ServiceRegistry::find<ContentListController>()),
      m_channel(channel) {}

EditContentController::~EditContentController() = default;

ContentController* EditContentController::mainVM() const { return m_page; }
ContentListController* EditContentController::listVM() const { return m_listVm; }

// Judged by the url alone: an entry without a web address counts as local, whatever its path
// holds.
bool EditContentController::isUploaded(const Media& media) { return Utils::isWebAddress(media.url); }

bool EditContentController::isVoice() const {
    return pageData.type == QLatin1String("audio") || pageData.type == QLatin1String("voice");
}

QList<TagList> EditContentController::userTags() const {
    // Read from the page at each call, so tags added while the editor is open are offered too.
    // Without a page the list is empty.
    return m_page ? m_page->tagList.value() : QList<TagList>();
}

// ---- loading ------------------------------------------------------------------------

void EditContentController::initData() {
    // An exception in one step is logged and skips the steps after it.
    try {
        emojiList = EmojiModel::tableList();
        getImageList();
        initPageData();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("编辑内容加载失败 =======> ") + QString::fromUtf8(error.what()));
    }
}

void EditContentController::getImageList() {
    // The recording stays in pageData.attachment, which goes along with the note in a save, and
    // the strip stays empty.
    if (isVoice()) return;
    QList<Media> shown;
    for (const Media& m : std::as_const(pageData.attachment)) {
        if (actionOf(m) == 2) continue;
        // A file that never reached the store is shown only while it is still here.
        if (!isUploaded(m) && (m.path.isEmpty() || !QFileInfo::exists(m.path))) continue;
        shown.append(m);
    }
    imageList.setAndNotify(shown);
}

void EditContentController::initPageData() {
    initialContent = QJsonArray();
    for (const ContentItem& item : std::as_const(pageData.content)) initialContent.append(item.toEditJson());
    const QJsonValue last =
        initialContent.isEmpty() ? QJsonValue() : initialContent.last().toObject().value(QLatin1String("insert"));
    // The text must end in a line break. Empty content becomes a single "\n", a last insert of
    // "abc" gets one appended as its own operation, and so does a last insert that is an embedded
    // object and not a string.
    if (!last.isString() || !last.toString().endsWith(QLatin1Char('\n')))
        initialContent.append(QJsonObject{{QStringLiteral("insert"), QStringLiteral("\n")}});
    m_controller = new CustomQuillController(nullptr, this);
    // The text is loaded before the callbacks below are set, so loading cannot reach them.
    m_controller->setDelta(initialContent);
    m_controller->onEnterPressed = [this] { onEnterPressed(); };
    m_controller->isTagPopupOpen = [] { return TagHeaper::instance().isOpen(); };
    // m_typing is still null until attachEditor() has run, so the callbacks look it up at each
    // call.
    m_controller->onTextInserted = [this](const QString& text, int index) {
        if (m_typing) m_typing->onTextInserted(text, index);
    };
    m_controller->onPasteText = [this](const QString& text) {
        if (m_typing) m_typing->onPasteText(text);
    };
}

void EditContentController::attachEditor(MyQuillEditor* editor) {
    // Works once, and not before initPageData() has made the quill controller; a second call keeps
    // the first handler.
    if (!m_controller || m_typing) return;
    // The handler gets the addresses of this object's candidate lists, so it must not outlive the
    // controller; being its child ties the two together.
    m_typing = new TypedCharacterHandler(
        m_controller, editor, &tagCandidates, &noteCandidates, [this] { return userTags(); },
        [this] { Q_EMIT focusRequested(); }, inPlaceRules(), this);
}

// ---- tags and Enter -------------------------------------------------------------------

void EditContentController::filterActiveTagList() {
    if (m_typing) m_typing->filterActiveTagList();
}

bool EditContentController::setTagInContent() { return m_typing && m_typing->setTagInContent(); }

void EditContentController::onEnterPressed() {
    // Enter first goes to an open tag: when setTagInContent() takes it, nothing is saved.
    // Otherwise it saves directly, without the online and change checks that EditContent::save()
    // makes for the button.
    if (setTagInContent()) return;
    updateContent();
}

// ---- the strip ----------------------------------------------------------------------

QList<Media> EditContentController::shownImages() const {
    // Positions here differ from those in imageList once an uploaded file is removed. With A
    // removed, B and C become 0 and 1 here but stay 1 and 2 there.
    QList<Media> shown;
    for (const Media& m : imageList.value())
        if (actionOf(m) != 2) shown.append(m);
    return shown;
}

void EditContentController::selectPicAndVideo(QObject* context) {
    Q_UNUSED(context);
    if (isVideoSelected) {
        ToastUtil::showWarning(kVideoChosen);
        return;
    }
    PickedMedia::pick(this, [this] { Q_EMIT focusRequested(); }, [this](const QStringList& picked) { addPicked(picked); });
}

std::optional<QString> EditContentController::checkPicked(const QStringList& picked) const {
    // The first rule broken decides the message, and nullopt means the whole pick is accepted.
    if (isVideoSelected) return kVideoChosen;
    int existing = 0;
    // Each comparison adds 1 for a file that is still in the note, and removed ones do not count.
    // With seven files in place a pick of three makes ten, over the limit of nine.
    for (const Media& m : imageList.value()) existing += actionOf(m) == 0 || actionOf(m) == 1;
    if (existing + picked.size() > kMaxFiles) return ContentBottomController::kTooManyPictures;
    const PickedMedia kinds = PickedMedia::of(picked);
    if (kinds.pictureTooLarge) return ContentBottomController::kPictureTooLarge;
    if ((kinds.videos > 0 && kinds.pictures > 0) || (kinds.videos > 0 && existing != 0))
        return ContentBottomController::kMixed;
    // Up to two videos pass, and by the check above just into a strip with no other files and
    // without pictures beside them.
    if (kinds.videos > 2) return ContentBottomController::kTooManyVideos;
    return std::nullopt;
}

void EditContentController::addPicked(const QStringList& picked, Completion<> done) {
    // A pick is taken or refused as a whole, and done runs in either case.
    if (const std::optional<QString> refusal = checkPicked(picked)) {
        ToastUtil::showWarning(*refusal);
        if (done) done();
        return;
    }
    // Comes after the check, so the paths of a refused pick are not passed to the guard.
    for (const QString& path : picked) UploadPathGuard::allowPicked(path);
    QStringList videos;
    for (const QString& path : picked)
        if (Utils::isVideoFile(path)) videos << path;
    // Pictures are appended together, so the listeners hear of them once. checkPicked() has ruled
    // out a mix, so past this branch the pick holds videos alone.
    if (videos.isEmpty()) {
        QList<Media> list = imageList.value();
        for (const QString& path : picked) list.append(localMedia(path, QStringLiteral("image")));
        imageList.setAndNotify(list);
        isChanged = true;
        if (done) done();
        return;
    }
    // Counts the first frames still awaited, shared by the callbacks. With two videos the first
    // callback brings it to 1 and returns, the second brings it to 0, marks the change and calls
    // done.
    auto remaining = std::make_shared<int>(int(videos.size()));
    for (const QString& video : videos) {
        Utils::extractFirstFrame(video, Utils::getFileExtension(video), this,
                                 [this, video, remaining, done](const QString& thumbnail) {
                                     // A video without a first frame would show nothing in the strip.
                                     if (!thumbnail.isEmpty()) {
                                         Media m = localMedia(video, QStringLiteral("video"));
                                         m.locationThumbPath = thumbnail;
                                         // The list is read when the frame arrives, not when the
                                         // pick began, so a video added by an earlier callback is
                                         // kept.
                                         imageList.setAndNotify(imageList.value() + QList<Media>{m});
                                         isVideoSelected = true;
                                     } else {
                                         LogUtils::e(QStringLiteral("视频首帧获取失败 =======> ") + video);
                                     }
                                     if (--*remaining > 0) return;
                                     isChanged = true;
                                     if (done) done();
                                 });
    }
}

bool EditContentController::addPastedImage(const QString& path) {
    if (path.isEmpty()) return false;
    // A picture never joins a chosen video, and the strip holds nine at most,
    // as a pick would have it; more are dropped, as the composer drops them.
    if (isVideoSelected || shownImages().size() >= kMaxFiles) {
        LogUtils::i(QStringLiteral("粘贴的图片未加入 =======> ") + path);
        return false;
    }
    // isChanged is left as it is. The true returned here lets the view set hasPastedImage, which
    // makes the save button save.
    imageList.setAndNotify(imageList.value() + QList<Media>{localMedia(path, QStringLiteral("image"))});
    return true;
}

void EditContentController::removeEntry(int index) {
    QList<Media> list = imageList.value();
    // The index is a position in imageList, removed entries included. One out of range changes
    // nothing.
    if (index < 0 || index >= list.size()) return;
    isVideoSelected = false;
    isChanged = true;
    // The server must hear of an uploaded file's removal; a local one just goes.
    if (isUploaded(list.at(index)))
        list[index].action = 2;
    else
        list.removeAt(index);
    imageList.setAndNotify(list);
}

void EditContentController::previewImage(const Media& media, int index, QWidget* context) {
    if (isVideoSelected) {
        // The player plays a blank note whose only attachment is the video.
        ContentBean video;
        video.type = QStringLiteral("video");
        video.attachment = {media};
        if (!VideoPreviewMacPage::show(video, context)) LogUtils::e(QStringLiteral("视频预览无法打开 =======> ") + media.id);
        return;
    }
    // The gallery is built from the shown pictures, because index is a position among those and
    // would point at another picture in imageList.
    QJsonArray gallery;
    for (const Media& m : shownImages()) gallery.append(m.toJson());
    // The uploaded address goes first; the local path serves a picture that has none.
    const QString picture = !media.url.isEmpty() ? media.url : media.path;
    WindowManagerHelper::imageShowWindow(picture, gallery, index);
}

// ---- saving ---------------------------------------------------------------------------

void EditContentController::updateContent(Completion<> finished) {
    // With no text loaded there is nothing to save, but a waiting caller is still told that the
    // work is over.
    if (!m_controller) {
        if (finished) finished();
        return;
    }
    contentText = m_controller->plainText();
    mergedContent = EditContentSave::mergeDelta(m_controller->toDelta());
    const QList<Media> images = imageList.value();
    QList<Media> uploads;
    for (Media m : images) {
        // Uploaded files are already in the store, entries without a path have nothing to send,
        // and removed ones must not be sent.
        if (isUploaded(m) || m.path.isEmpty() || actionOf(m) == 2) continue;
        m.size = QFileInfo(m.path).size();
        uploads.append(m);
    }
    EditContentSave::Setup setup;
    setup.note = pageData;
    // The full list goes along beside the uploads, so it still carries the uploaded files marked
    // with action 2.
    setup.images = images;
    setup.uploads = uploads;
    setup.mergedContent = mergedContent;
    setup.contentText = contentText;
    setup.isVideoSelected = isVideoSelected;
    setup.isAppend = isAppend;
    setup.onSaved = onSaved;
    setup.page = m_page;
    setup.listVm = m_listVm;
    setup.channel = m_channel;
    EditContentSave::start(std::move(setup), std::move(finished));
    // The dialog is asked to close as soon as the save has been started, without waiting for its
    // end. Setup holds its own copies of the note, the media and the text.
    if (isAppend) Q_EMIT closeDialogRequested();
}

// ---- the open editors' controllers ------------------------------------------------------

namespace {
// Kept in the service registry, so that clearing it at sign-out lets go of them too.
struct EditContentTable {
    QHash<QString, std::shared_ptr<EditContentController>> controllers;
};

EditContentTable& table() {
    // Made on first use. The lookups and removals below test isRegistered() first, so that asking
    // after a sign-out does not create a new table.
    if (!ServiceRegistry::isRegistered<EditContentTable>()) ServiceRegistry::put(std::make_unique<EditContentTable>());
    return *ServiceRegistry::find<EditContentTable>();
}
}  // namespace

EditContentController* EditContentControllers::put(const QString& tag,
                                                   std::unique_ptr<EditContentController> controller) {
    // Deleted from the event loop: a view may go while its controller is
    // still on the stack (a save that ends the edit).
    std::shared_ptr<EditContentController> owned(controller.release(),
                                                 [](EditContentController* c) { c->deleteLater(); });
    // Taken out first: the one it replaces may look the table up as it goes.
    std::shared_ptr<EditContentController> replaced = table().controllers.take(tag);
    table().controllers.insert(tag, owned);
    replaced.reset();
    // The table keeps the ownership, so the caller must expect the object to go when the tag is
    // replaced or removed.
    return owned.get();
}

EditContentController* EditContentControllers::find(const QString& tag) {
    if (!ServiceRegistry::isRegistered<EditContentTable>()) return nullptr;
    // An unknown tag yields an empty shared pointer, and so null.
    return table().controllers.value(tag).get();
}

void EditContentControllers::remove(const QString& tag, const EditContentController* controller) {
    if (!ServiceRegistry::isRegistered<EditContentTable>()) return;
    auto it = table().controllers.find(tag);
    // When a newer view has put its own controller under the tag, the pointers differ and the
    // older view's removal leaves that entry in place.
    if (it == table().controllers.end() || it->get() != controller) return;
    // Moved out first, so the table no longer lists the controller when its last reference is
    // dropped.
    std::shared_ptr<EditContentController> dying = std::move(*it);
    table().controllers.erase(it);
    dying.reset();
}

void EditContentControllers::removeAll() {
    if (!ServiceRegistry::isRegistered<EditContentTable>()) return;
    // Copies: a view that closes on `ending` takes its own entry out of the table.
    const QList<std::shared_ptr<EditContentController>> open = table().controllers.values();
    // Sent while the table is still registered, so a view closing on it can unregister as usual.
    // The copied pointers keep the controllers alive through the loop.
    for (const std::shared_ptr<EditContentController>& controller : open) Q_EMIT controller->ending();
    ServiceRegistry::remove<EditContentTable>();
}
