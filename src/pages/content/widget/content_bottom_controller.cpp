/*
 * Turns the composed document, with its strip of pictures or chosen video, or one picked file,
 * into a note: it is stored first, then claimed, its files uploaded, the block sent, and the reply
 * settled in the database and on the listed cards. Offline, the work stops after storing.
 * SendingNotes holds a note from the claim until the reply or a failed upload, so it has one
 * sender at a time. recordMessage() reads mainContent and mainContentStr, which must be filled
 * before it is called. The strip and the video choice are shared with the page when there is one.
 */
#include "pages/content/widget/content_bottom_controller.h"


#include "beans/app_enums.h"
#include "config/model_creator.h"
#include "beans/upload_block.h"
#include "config/user_info_manager.h"
#include "config/global.h"
#include "constants/cons.h"
#include "constants/element_event.h"
#include "constants/ui_cons.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/db_action_helper.h"
#include "db/shorthand_action_helper.h"
#include "offline/note_sync_state.h"
#include "offline/offline_data.h"
#include "offline/offline_edit.h"
#include "offline/sending_notes.h"
#include "oss/upload_path_guard.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/picked_media.h"
#include "platform/multi_window_manager.h"
#include "utils/clock.h"
#include "connectivity/connectivity_manager.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "oss/upload_oss_helper.h"
#include "point/point_action_type.h"
#include "db/quote_helper.h"
#include "point/send_point_manager.h"
#include "utils/service_registry.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "sync_manager/content_data_utils.h"
#include "db/content_utils.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "platform/utils_file.h"
#include "db/utils_db.h"
#include "widget/quill_screen/cache_document.h"
#include "widget/quill_screen/quill_controller.h"
#include "widget/quill_screen/quill_helper.h"
#include "widget/quill_screen/tag_event_helper.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <memory>

namespace {

// Names of the events subscribed in onInit() and dropped in onClose(); both ends must use the same
// string or a handler stays behind.
const QString kAppOnResume = QStringLiteral("appOnResume");
const QString kMultiWindow = QStringLiteral("multiWindowManager");

qint64 nowSeconds() { return Clock::instance().nowSeconds(); }
bool isOnline() { return ConnectivityManager::getInstance().isConnect(); }
void point(PointActionType type) { SendPointManager::instance().sendPointActionType(type); }

// Drops empty names and repeats but keeps the order of first appearance: {"a", "", "b", "a"}
// becomes {"a", "b"}. Without it a repeated tag would go into the block twice.
QStringList distinct(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        if (!n.isEmpty() && !out.contains(n)) out << n;
    return out;
}

// The createTime of the form is the moment the form is built, after the upload, not the time the
// note was made.
QJsonObject uploadForm(const Media& media) {
    UpdateMedia u = ModelCreator::CreateUpMedia(media);
    u.action = 1;
    u.createTime = nowSeconds();
    return u.toJson();
}

// The size is read from disk now, so the file must still exist. The callers set the type
// themselves afterwards.
Media localMedia(const QString& path) {
    Media m = ModelCreator::CreateMedia(path, 1);
    m.size = QFileInfo(path).size();
    m.duration = 0;
    return m;
}

}  // namespace

// A QuillController is made at once, so there is one to work with before setQuillController()
// hands in another.
ContentBottomController::ContentBottomController(ContentController* page, SocketManagerUtil* channel, QObject* parent)
    : QObject(parent), m_page(page), m_channel(channel), m_quill(new QuillController(nullptr, this)) {}

// onClose() does nothing the second time, so an owner may close the controller before destroying
// it.
ContentBottomController::~ContentBottomController() { onClose(); }

// The raw pointer is taken before the move, since owned is empty afterwards. The registry holds
// the object from then on; the returned pointer does not own it.
ContentBottomController* ContentBottomController::registerInstance() {
    auto owned = std::make_unique<ContentBottomController>();
    ContentBottomController* controller = owned.get();
    ServiceRegistry::put<ContentBottomController>(std::move(owned));
    controller->onInit();
    return controller;
}

// A null is ignored, so the controller in use stays in place.
void ContentBottomController::setQuillController(QuillController* controller) {
    if (controller) m_quill = controller;
}

QuillController* ContentBottomController::quillController() const { return m_quill; }

// The page given to the constructor wins; when there is none, or it has been destroyed, the
// registered one is used. That may be missing too, so callers test for null, and code that runs
// later asks again instead of keeping the pointer.
ContentController* ContentBottomController::mainVM() const {
    return m_page ? m_page.data() : ServiceRegistry::find<ContentController>();
}

// Reads the page's choice whenever a page is found; the own fields count only without one.
// videoPath() and setVideoSelected() pick the side by the same test, so flag and path come from
// one place.
bool ContentBottomController::isVideoSelected() const {
    const ContentController* page = mainVM();
    return page ? page->videoChoice.selected : m_ownVideoSelected;
}

QString ContentBottomController::videoPath() const {
    const ContentController* page = mainVM();
    return page ? page->videoChoice.path : m_ownVideoPath;
}

void ContentBottomController::setVideoSelected(bool selected, const QString& path) {
    // Unselecting also drops the path, whatever was passed, so no path of an earlier video
    // outlives the choice.
    const QString kept = selected ? path : QString();
    if (ContentController* page = mainVM()) {
        page->videoChoice = {selected, kept};
        return;
    }
    m_ownVideoSelected = selected;
    m_ownVideoPath = kept;
}

// A channel given to the constructor replaces the shared instance for everything this controller
// sends.
SocketManagerUtil& ContentBottomController::channel() const {
    return m_channel ? *m_channel : SocketManagerUtil::instance();
}

// ---- making a note ------------------------------------------------------------

QString ContentBottomController::getNoteType(const QStringList& pending, bool textIsEmpty, bool videoSelected) {
    // The strip decides before the video flag: with nothing pending the note is "text" even if a
    // video is chosen. One pending thumbnail with the flag set gives "video" for an empty text and
    // "textAndVideo" otherwise.
    if (pending.isEmpty()) return QStringLiteral("text");
    if (videoSelected) return textIsEmpty ? QStringLiteral("video") : QStringLiteral("textAndVideo");
    return textIsEmpty ? QStringLiteral("image") : QStringLiteral("textAndImage");
}

// True means the note was stored, not that it was sent; the upload and the reply come later and
// report through finished. On a false return finished is not called, so a caller must not wait for
// it then.
bool ContentBottomController::recordMessage(Completion<> finished) {
    ContentController* page = mainVM();
    // A copy of the strip, because the strip is emptied below while the upload step still has to
    // know whether anything was pending.
    const QStringList pending = page ? page->pickedImages.value() : QStringList();
    // No ops at all (a sub-window's call without a document) is as empty as a lone newline.
    const bool onlyNewline = mainContent.isEmpty() ||
                             (mainContent.size() == 1 &&
                              mainContent.first().toObject().value(QLatin1String("insert")) == QLatin1String("\n"));
    if (onlyNewline && pending.isEmpty()) return false;

    // Whether the text is empty is read from mainContentStr, while the test above looks at
    // mainContent, so both must describe the same document. With two pictures "\n" gives "image"
    // and "hi\n" gives "textAndImage".
    const QString type = getNoteType(pending, mainContentStr == QLatin1String("\n"), isVideoSelected());
    QString error;
    std::optional<ContentBean> made = ModelCreator::createContentModel(mainContent, Cons::patterns(), type, &error);
    if (!made) {
        LogUtils::e(QStringLiteral("生成笔记失败 =======> ") + error);
        return false;
    }
    ContentBean note = *made;
    // The sync state has to be set before storing, because the row written by storeComposed() is
    // made from this bean.
    NoteSyncState::apply(note, NoteSyncState::Event::created);

    QList<Media> attachments;
    QString thumbnail;
    if (isVideoSelected()) {
        // For a video the strip holds its thumbnail, not the video: the first entry becomes the
        // thumbnail, and the file to upload comes from videoPath().
        thumbnail = pending.value(0);
        if (QFile::exists(videoPath())) {
            Media m = localMedia(videoPath());
            m.locationThumbPath = thumbnail;
            m.type = QStringLiteral("video");
            attachments.append(m);
        }
    } else {
        for (const QString& path : pending) {
            if (!QFile::exists(path)) continue;  // gone since it was picked: left out
            Media m = localMedia(path);
            m.type = QStringLiteral("image");
            // The note's views read the copy in the user's own folder.
            Utils::saveFile(m.id + QLatin1Char('-') + m.name, QStringLiteral("image"), Utils::getFileBytesData(path));
            attachments.append(m);
        }
    }
    note.attachment = attachments;

    // Runs before the store and takes the note by reference, so a change made to it there would
    // reach the database and the sent block as well.
    placeComposed(note);
    if (!storeComposed(note, attachments, thumbnail)) {
        // Nothing was stored: the document, the strip and a chosen video stay
        // for another try, no card pretends the note exists, nothing is sent.
        composedStored(note, false);
        ToastUtil::showError(kStoreFailed);
        return false;
    }
    // Resetting is possible only from here on: type, pending and attachments were all derived from
    // the state that is cleared now, and the upload below works from those copies.
    setVideoSelected(false);
    mainContent = QJsonArray();
    if (page) page->pickedImages.set({});
    composedStored(note, true);

    if (isOnline()) {
        uploadNoteList(type, note, pending, attachments, std::move(finished));
    } else if (finished) {
        // Stored as notUpload: the offline replay sends it on the next connection.
        finished();
    }
    // Does not wait for the upload or the reply; the tags are in the database as soon as the note
    // is stored.
    if (page) page->rechPageTag();
    return true;
}

// The note row, its tag links and tags, its quotes, its file rows and its
// video thumbnail are one unit: never a note without its tags or files, nor
// side rows of a note that is not there.
bool ContentBottomController::storeComposed(const ContentBean& note, const QList<Media>& attachments,
                                            const QString& thumbnail) {
    const QString userId = UserInfoManager::getUserId();
    const QString uid = note.uniqueId;
    const QStringList names = distinct(note.tags);
    QStringList newTags;
    DBManager& db = DBManager::instance();
    const bool stored = db.outsideSql([&](db::Connection& c) {
        // Emptied inside the block, so that running the block again would not count the same new
        // tag twice.
        newTags.clear();
        for (const QString& name : names) {
            const QVariantMap key{{QStringLiteral("unique_id"), uid}, {QStringLiteral("name"), name},
                                  {QStringLiteral("userId"), userId}};
            const db::Rows links = c.select(
                QStringLiteral("SELECT id FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND name = ? AND userId = ? LIMIT 1"),
                {uid, name, userId});
            // A link that exists is set back to the add action instead of getting a second row, so
            // a note has one row for each name. The tag list below is treated the same way.
            if (links.isEmpty()) {
                QVariantMap row = key;
                row.insert(QStringLiteral("action"), int(ActionType::add));
                row.insert(QStringLiteral("status"), 0);
                db.insertRow(c, DbTables::blockTag, row);
            } else {
                db.updateRows(c, DbTables::blockTag, {{QStringLiteral("action"), int(ActionType::add)}}, key);
            }
            const db::Rows tags = c.select(
                QStringLiteral("SELECT id FROM TABLE_TAG_LIST WHERE name = ? AND userId = ? LIMIT 1"), {name, userId});
            const QVariantMap tagKey{{QStringLiteral("name"), name}, {QStringLiteral("userId"), userId}};
            if (tags.isEmpty()) {
                db.insertRow(c, DbTables::tagList, ModelCreator::createTagModel(name, int(ActionType::add)).toDBJson());
                // Only a name with no row in the tag list counts as new. For a note tagged a and
                // b, where a is already listed, newTags ends as {b}.
                newTags << name;
            } else {
                db.updateRows(c, DbTables::tagList, {{QStringLiteral("action"), int(ActionType::add)}}, tagKey);
            }
        }
        QuoteHelper::updateNoteQuote(c, uid, note.quotes);
        for (const db::Row& row : ContentUtils::updataFileNoteList(uid, attachments, userId))
            db.insertRow(c, DbTables::noteFile, row);
        if (!thumbnail.isEmpty()) {
            const QJsonObject row = ModelCreator::createVideoThumbnail(uid, thumbnail).toJson();
            db.insertRow(c, DbTables::videoThumbnail, row.toVariantMap());
        }
        // toDBJson() runs on a temporary copy, so whatever it does to the bean leaves the caller's
        // note as it was.
        db.insertRow(c, DbTables::noteList, ContentBean(note).toDBJson());
    });
    if (!stored) {
        LogUtils::e(QStringLiteral("笔记存储失败 =======> ") + uid);
        return false;
    }
    // Reported after the store has succeeded, one event for each new tag; a failed store reports
    // none.
    for (int i = 0; i < newTags.size(); ++i) point(PointActionType::tagNew);
    return true;
}

void ContentBottomController::insertNewest(const ContentBean& note) {
    if (ContentController* page = mainVM()) page->prependListed(note);
}

void ContentBottomController::placeComposed(ContentBean& note) { Q_UNUSED(note); }

// Called after both outcomes of storeComposed(). A failed store changes nothing here, so no card
// appears and no success is reported.
void ContentBottomController::composedStored(const ContentBean& note, bool stored) {
    if (!stored) return;
    insertNewest(note);
    if (ContentController* page = mainVM()) page->scrollToBottom();
    point(PointActionType::miniSendSuccess);
}

PointActionType ContentBottomController::pickEvent() const { return PointActionType::insertImage; }

// A note deleted from its card while its files went up must not be sent:
// the delete put its id into the list, which the upload leaves there.
bool ContentBottomController::isDeletedWhileUploading(const QString& uniqueId) {
    if (!Global::UnUpdateList.contains(uniqueId)) return false;
    // Asking uses the entry up: a second call for the same delete would answer false. Callers must
    // therefore keep the result.
    Global::UnUpdateList.removeOne(uniqueId);
    LogUtils::i(QStringLiteral("笔记已删除，不再发送 =======> ") + uniqueId);
    return true;
}

// The common step after an upload, for composed notes and single files. True means the caller goes
// on to send. False means the note is finished with: the claim is released and finished has run,
// so the caller only returns.
bool ContentBottomController::takeUploaded(const QString& uniqueId, const std::optional<QList<Media>>& uploaded,
                                           const Completion<>& finished) {
    // Asked before looking at the result, so the entry in the list is used up even when the upload
    // failed as well.
    const bool deleted = isDeletedWhileUploading(uniqueId);
    if (deleted || !uploaded) {
        SendingNotes::end(uniqueId);
        // Only a failed upload is recorded as refused; a deleted note gets no new state.
        if (!deleted) settle(uniqueId, NoteSyncState::Event::refused);
        if (finished) finished();
        return false;
    }
    // The new path and url are stored before the note is sent, so they are kept even if the send
    // is then refused.
    Utils::updataFileNoteStatus(uniqueId, *uploaded, {QStringLiteral("path"), QStringLiteral("url")});
    return true;
}

void ContentBottomController::uploadNoteList(const QString& type, ContentBean note, const QStringList& pending,
                                             const QList<Media>& attachments, Completion<> finished) {
    const QString uid = note.uniqueId;
    // One sender per note: the offline replay may have it already.
    if (!SendingNotes::tryBegin(uid)) {
        // The other sender keeps the note, so its state is left alone here; finished still runs,
        // because the caller's part is over.
        if (finished) finished();
        return;
    }
    // A change made to the note from here on is not in what goes out.
    claimSend(note);
    const QStringList tagNames = distinct(note.tags);
    // The block is built only once the uploaded files are known, which can be long after this
    // method has returned. That is why type, tags and finished are captured by value and the note
    // is passed in.
    auto send = [this, type, tagNames, finished](ContentBean note, const QList<Media>& uploaded) {
        QJsonArray forms;
        for (const Media& m : uploaded) forms.append(uploadForm(m));
        note.attachment = uploaded;
        UploadBlock block;
        block.uniqueId = note.uniqueId;
        block.content = contentToJson(note.content);
        block.type = UICons::getBlockTypeInt(type);
        block.status = 1;
        block.attachment = forms;
        block.createTime = note.createTime.value_or(nowSeconds());
        block.blockTags = UploadBlock::makeBlockTags(tagNames, note.uniqueId);
        block.quotes = note.quotes;
        block.isParse = IsParse::unParse;
        block.parentId = note.parentId;
        sendBlock(note, forms, uploaded, NoteSyncState::tagChangesOf(block.blockTags), block.toJsonText(), finished);
    };
    // Looks at the strip, not at the attachments. If two pictures were picked and both files have
    // vanished, pending has two entries and attachments none; the note then goes through
    // upLoadFile(), gets nullopt and is settled as refused, rather than being sent without its
    // pictures.
    if (pending.isEmpty()) {
        send(note, {});
        return;
    }
    upLoadFile(attachments, uid, [this, note, send, finished](std::optional<QList<Media>> uploaded) mutable {
        if (!takeUploaded(note.uniqueId, uploaded, finished)) return;
        send(note, *uploaded);
    });
}

void ContentBottomController::upLoadFile(const QList<Media>& attachments, const QString& uniqueId,
                                         Completion<std::optional<QList<Media>>> done) {
    if (attachments.isEmpty()) {
        // Posted instead of called directly, so done does not run before this method has returned,
        // just as with a real upload.
        postToLoop(this, [done] { done(std::nullopt); });
        return;
    }
    // The event name is built from the note's id, so each note's progress reaches only those
    // listening for that note. The lambdas hold the name by value because they outlive this call.
    const QString event = OfflineData::progressEvent(uniqueId);
    UploadOSSHelper::Options options;
    options.uniqueId = uniqueId;
    options.flieUploadProgress = [event](double fraction) { EventBus::instance().emit(event, fraction); };
    // "image" for pictures, videos and files alike.
    UploadOSSHelper::getOssPaths(
        attachments, QStringLiteral("image"), this,
        [event, done](std::optional<QList<Media>> uploaded) {
            // An empty list counts as a failure too. Whoever gets a list from done can therefore
            // rely on it having at least one file, as fileUpload() does when it takes the first.
            if (!uploaded || uploaded->isEmpty()) {
                EventBus::instance().off(event);
                done(std::nullopt);
                return;
            }
            done(uploaded);
        },
        options);
}

void ContentBottomController::sendBlock(ContentBean note, const QJsonArray& attachments, const QList<Media>& uploaded,
                                        const NoteSyncState::TagChanges& sentTags, const QString& blockJson,
                                        Completion<> finished) {
    Q_UNUSED(attachments);
    const SendRequestModel request =
        ScoketHepper::getSendRequestModel(QStringLiteral("upload_block"), QStringLiteral("edit"), blockJson);
    channel().sendMessage(request, this, [this, note, uploaded, sentTags, finished](const SendResponseModel& reply) {
        // The claim is released first and for every reply, good or bad; otherwise the note could
        // not be claimed again for a retry.
        SendingNotes::end(note.uniqueId);
        onReply(note, uploaded, sentTags, reply);
        if (finished) finished();
    });
}

void ContentBottomController::onReply(ContentBean note, const QList<Media>& uploaded,
                                      const NoteSyncState::TagChanges& sentTags, const SendResponseModel& reply) {
    // A reply without a code counts as 0 and is refused like any other code that is not 200.
    if (reply.code.value_or(0) != 200) {
        // -1 (not connected) and -2 (no answer in time) included: the card
        // offers a retry and the offline replay picks the note up again.
        settle(note.uniqueId, NoteSyncState::Event::refused);
        return;
    }
    note.updateTime = OfflineEdit::replyTime(reply);
    QList<Media> done = uploaded;
    // Only the copy gets action 0, and the attachment column is written from it; the file rows are
    // updated separately below, once the note has settled.
    for (Media& m : done) m.action = 0;
    note.attachment = done;
    // Only what the reply decides is written: a change made while the note
    // was out keeps its text and time, and stays pending.
    ContentBean files = note;
    const QVariantMap accepted{{QStringLiteral("update_time"), *note.updateTime},
                               {QStringLiteral("attachment"), files.toDBJson().value(QStringLiteral("attachment"))}};
    // False means that the write failed or that the note is not in step, for instance because it
    // was changed while it was out. The file rows are then left as they are and composedAccepted()
    // is not called.
    if (!settle(note.uniqueId, NoteSyncState::Event::accepted, accepted, sentTags)) return;
    Utils::updataFileNoteStatus(note.uniqueId, uploaded, {QStringLiteral("action")}, true);
    composedAccepted(note);
}

// Records that sending has started and copies the resulting state into the bean, so the note that
// travels on agrees with its row. If no state comes back the bean keeps its own. The card is
// refreshed in either case.
void ContentBottomController::claimSend(ContentBean& note) {
    if (const auto state =
            NoteSyncState::record(note.uniqueId, UserInfoManager::getUserId(), NoteSyncState::Event::sendStarted)) {
        note.isUploadSuccess = state->upload;
        note.noteStatus = state->pending;
    }
    showStored(note.uniqueId);
}

// Applies the outcome of a send to the stored note. The state, the sent tags and the extra columns
// are written in one database call, so they cannot disagree. whenInStep is written only if the
// event leaves the note in step: for a note edited while it was out, an accepted reply does not
// write update_time or the attachment, and the result is false.
bool ContentBottomController::settle(const QString& uniqueId, NoteSyncState::Event event,
                                     const QVariantMap& whenInStep, const NoteSyncState::TagChanges& sentTags) {
    const QString userId = UserInfoManager::getUserId();
    DBManager& db = DBManager::instance();
    bool inStep = false;
    const bool stored = db.outsideSql([&](db::Connection& c) {
        const auto state = NoteSyncState::record(c, uniqueId, userId, event);
        // The tags that were sent are settled only on acceptance; after a refusal they have to
        // stay pending for the next send.
        if (state && event == NoteSyncState::Event::accepted)
            NoteSyncState::settleUploadedTags(c, uniqueId, userId, sentTags);
        inStep = state && NoteSyncState::phaseOf(*state) == NoteSyncState::Phase::inStep;
        if (inStep && !whenInStep.isEmpty())
            db.updateRows(c, DbTables::noteList, whenInStep,
                          {{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("userId"), userId}});
    });
    if (!stored) LogUtils::e(QStringLiteral("笔记状态存储失败 =======> ") + uniqueId);
    // Also done when the write failed: the card then shows what the database really holds.
    showStored(uniqueId);
    return stored && inStep;
}

// Reads the note back from the database instead of taking the caller's bean, so the card shows
// what is stored, including edits made during a send. Without a page or a row nothing happens.
void ContentBottomController::showStored(const QString& uniqueId) {
    ContentController* page = mainVM();
    if (!page) return;
    const std::optional<ContentBean> stored = ShorthandActionHelper::instance().findNoteByUniqueId(uniqueId);
    if (!stored) return;
    const ContentBean& note = *stored;
    bool listed = false;
    // The callback tells for each listed note whether it was changed. A stored note can match in
    // two ways: as a card of its own, or as a record inside its parent's card.
    page->changeListedNotes([&](ContentBean& n) {
        if (n.uniqueId == note.uniqueId) {
            listed = true;
            // The card's editing flag and its records are carried over the replacement; otherwise
            // a settled send could end an edit in progress or empty the card of its records.
            const bool editing = n.isEditing;
            const QList<ContentBean> records = n.appendRecords;
            n = note;
            n.isEditing = editing;
            n.appendRecords = records;
            return true;
        }
        // A follow-up record is drawn inside its listed parent's card.
        if (note.parentId.isEmpty() || n.uniqueId != note.parentId) return false;
        const auto record = std::find_if(n.appendRecords.begin(), n.appendRecords.end(),
                                         [&](const ContentBean& r) { return r.uniqueId == note.uniqueId; });
        // Only the one record is replaced: for record r under parent p, the text and state of p
        // stay as they are. A parent that does not hold the record is reported as unchanged.
        if (record != n.appendRecords.end()) *record = note;
        return record != n.appendRecords.end();
    });
    Q_UNUSED(listed);
}

// ---- a picked file --------------------------------------------------------------

void ContentBottomController::fileSelectChange(const QString& path, Completion<> finished) {
    // Used by the early exits only. Past them, make() either calls finished itself when it fails
    // or hands it to fileUpload().
    auto finish = [finished] {
        if (finished) finished();
    };
    if (path.isEmpty()) return finish();
    if (!QFile::exists(path)) {
        ToastUtil::showWarning(kFileMissing);
        return finish();
    }
    // Anything that is neither video nor picture stays a "file". The size limit is checked for
    // pictures alone, and video is tested first.
    QString kind = QStringLiteral("file");
    if (Utils::isVideoFile(path)) {
        kind = QStringLiteral("video");
    } else if (Utils::isImage(path)) {
        if (Utils::checkFileSizeMAX(path)) {
            ToastUtil::showWarning(kFileTooLarge);
            return finish();
        }
        kind = QStringLiteral("image");
    }
    UploadPathGuard::allowPicked(path);
    Media media = localMedia(path);
    media.type = kind;
    // Holds everything by value, because for a video it runs later, from the first-frame callback,
    // when the locals of this method are gone.
    auto make = [this, kind, finished](Media media, const QString& thumbnail) {
        // An empty document is passed on purpose: the note consists of the file alone, and kind
        // becomes its type.
        std::optional<ContentBean> made = ModelCreator::createContentModel(QJsonArray(), Cons::patterns(), kind);
        if (!made) {
            if (finished) finished();
            return;
        }
        ContentBean note = *made;
        NoteSyncState::apply(note, NoteSyncState::Event::created);
        // A video whose first frame could not be read still becomes a note, only without a
        // thumbnail path and row. addPicked() differs here: there such a video is not chosen.
        if (!thumbnail.isEmpty()) media.locationThumbPath = thumbnail;
        note.attachment = {media};
        DBManager& db = DBManager::instance();
        const QString userId = UserInfoManager::getUserId();
        const bool stored = db.outsideSql([&](db::Connection& c) {
            for (const db::Row& row : ContentUtils::updataFileNoteList(note.uniqueId, {media}, userId))
                db.insertRow(c, DbTables::noteFile, row);
            if (!thumbnail.isEmpty())
                db.insertRow(c, DbTables::videoThumbnail,
                             ModelCreator::createVideoThumbnail(note.uniqueId, thumbnail).toJson().toVariantMap());
            db.insertRow(c, DbTables::noteList, note.toDBJson());
        });
        if (!stored) {
            // Not listed and not sent: a note the database lacks would be gone at the next reload.
            LogUtils::e(QStringLiteral("文件笔记存储失败 =======> ") + note.uniqueId);
            ToastUtil::showError(kStoreFailed);
            if (finished) finished();
            return;
        }
        insertNewest(note);
        if (ContentController* page = mainVM()) page->scrollToBottom();
        fileUpload({media}, note, finished);
    };
    if (kind != QLatin1String("video")) return make(media, QString());
    Utils::extractFirstFrame(path, QStringLiteral("video"), this,
                             [make, media](const QString& thumbnail) { make(media, thumbnail); });
}

// A retry takes the same route as a first upload, including the claim, so pressing it while the
// note is already being sent does nothing more than run finished.
void ContentBottomController::fileReUpload(const QList<Media>& files, const ContentBean& note, Completion<> finished) {
    fileUpload(files, note, std::move(finished));
}

// Being online is tested before the claim, and the order matters: a claim taken while offline
// would not be released by this early return, and the note would stay blocked for later senders.
void ContentBottomController::fileUpload(const QList<Media>& files, ContentBean note, Completion<> finished) {
    // Offline the note waits, stored, for the offline replay.
    if (!isOnline() || !SendingNotes::tryBegin(note.uniqueId)) {
        if (finished) finished();
        return;
    }
    claimSend(note);
    upLoadFile(files, note.uniqueId, [this, note, finished](std::optional<QList<Media>> uploaded) mutable {
        if (!takeUploaded(note.uniqueId, uploaded, finished)) return;
        // The note goes as it is stored (a retried one may have text, tags
        // and quotes), with the file the upload just placed.
        if (const auto stored = ShorthandActionHelper::instance().findNoteByUniqueId(note.uniqueId)) {
            // The two state fields set by claimSend() are put back over the stored bean, so a row
            // changed during the upload supplies text and flags but not its state. If the row is
            // not found, the note passed in is sent.
            const auto state = std::make_pair(note.isUploadSuccess, note.noteStatus);
            note = *stored;
            std::tie(note.isUploadSuccess, note.noteStatus) = state;
        }
        // The tags come from the link rows, not from the bean, and links whose action is 2 are
        // left out. Rows a with action 1 and b with action 2 give {a}.
        QStringList tagNames;
        for (const db::Row& link : DBActionHelper::findOrcondition(
                 DbTables::blockTag,
                 {{QStringLiteral("unique_id"), note.uniqueId}, {QStringLiteral("userId"), UserInfoManager::getUserId()}}))
            if (link.value(QStringLiteral("action")).toInt() != 2) tagNames << link.value(QStringLiteral("name")).toString();
        tagNames = distinct(tagNames);
        UploadBlock block;
        block.uniqueId = note.uniqueId;
        block.content = contentToJson(note.content);
        block.type = UICons::getBlockTypeInt(note.type);
        block.status = note.status.value_or(1);
        block.isCollect = note.isCollect.value_or(0);
        block.isTodo = note.isTodo.value_or(0);
        // One file is sent, the first. The list cannot be empty here, since upLoadFile() turns an
        // empty result into nullopt and takeUploaded() has already stopped on that.
        block.attachment = QJsonArray{uploadForm(uploaded->first())};
        block.createTime = note.createTime.value_or(nowSeconds());
        block.blockTags = UploadBlock::makeBlockTags(tagNames, note.uniqueId);
        block.quotes = OfflineEdit::storedQuotes(note.uniqueId);
        // A follow-up record sent again stays under its parent.
        block.parentId = note.parentId;
        sendBlock(note, block.attachment, *uploaded, NoteSyncState::tagChangesOf(block.blockTags), block.toJsonText(),
                  finished);
    });
}

// ---- the strip ---------------------------------------------------------------------

void ContentBottomController::selectPicAndVideo(QObject* context) {
    Q_UNUSED(context);
    // Refused before the picker opens, to spare a useless choice. checkPicked() tests the same
    // again, because paths can reach addPicked() without passing through here.
    if (isVideoSelected()) {
        ToastUtil::showWarning(kVideoChosen);
        return;
    }
    PickedMedia::pick(this, [this] { Q_EMIT focusRequested(); }, [this](const QStringList& picked) { addPicked(picked); });
}

// Gives the text of the first rule that is broken, or nullopt if the files may be added. The order
// decides which warning is shown when several rules are broken, and nothing is changed here.
std::optional<QString> ContentBottomController::checkPicked(const QStringList& picked) const {
    if (isVideoSelected()) return kVideoChosen;
    ContentController* page = mainVM();
    const QStringList strip = page ? page->pickedImages.value() : QStringList();
    // New and present entries count together: with 5 in the strip and 3 picked, it is 8 that is
    // compared with kMaxStrip.
    if (picked.size() + strip.size() > kMaxStrip) return kTooManyPictures;
    const PickedMedia kinds = PickedMedia::of(picked);
    if (kinds.pictureTooLarge) return kPictureTooLarge;
    // Mixed means pictures and videos in one pick, or only videos added to a strip that already
    // has entries. Pictures added to a chosen video were refused by the first test.
    if ((kinds.videos > 0 && kinds.pictures > 0) || (!strip.isEmpty() && kinds.onlyVideos())) return kMixed;
    if (kinds.videos > 2 && kinds.onlyVideos()) return kTooManyVideos;
    return std::nullopt;
}

// All or nothing: one broken rule and none of the files is added. Pictures enter the strip at
// once, while a video enters as its thumbnail, when its first frame arrives.
void ContentBottomController::addPicked(const QStringList& picked, Completion<> done) {
    if (const std::optional<QString> refusal = checkPicked(picked)) {
        ToastUtil::showWarning(*refusal);
        if (done) done();
        return;
    }
    ContentController* page = mainVM();
    QStringList pictures;
    QStringList videos;
    for (const QString& path : picked) {
        UploadPathGuard::allowPicked(path);
        (Utils::isVideoFile(path) ? videos : pictures) << path;
    }
    if (page && !pictures.isEmpty()) page->pickedImages.set(page->pickedImages.value() + pictures);
    // A shared counter, because the callbacks run after this method may have returned. With two
    // videos it goes from 2 to 1 to 0, and finish() runs once, at 0.
    auto remaining = std::make_shared<int>(int(videos.size()));
    auto finish = [this, done] {
            point(pickEvent());
        if (done) done();
    };
    // With no video there is no callback to bring the counter down, so finish() has to be called
    // here.
    if (videos.isEmpty()) return finish();
    for (const QString& video : videos) {
        Utils::extractFirstFrame(video, Utils::getFileExtension(video), this,
                                 [this, video, remaining, finish](const QString& thumbnail) {
                                     // Without a thumbnail the strip would hold nothing of the
                                     // video while it counts as chosen; it is not chosen then.
                                     if (!thumbnail.isEmpty()) {
                                         // The page is looked up again instead of using the
                                         // pointer from above, since it may have been closed while
                                         // the frame was being read.
                                         if (ContentController* p = mainVM())
                                             p->pickedImages.set(p->pickedImages.value() + QStringList{thumbnail});
                                         setVideoSelected(true, video);
                                     } else {
                                         LogUtils::e(QStringLiteral("视频首帧获取失败 =======> ") + video);
                                     }
                                     // Counted for failed thumbnails as well; otherwise one
                                     // unreadable video would keep done from ever running.
                                     if (--*remaining == 0) finish();
                                 });
    }
}

void ContentBottomController::showLinkDialog() {
    Q_EMIT linkDialogRequested();
    point(PointActionType::insertGetVideo);
}

// ---- resets ---------------------------------------------------------------------------

QString ContentBottomController::plainText() const { return m_quill ? m_quill->plainText() : QString(); }

// The tag goes in as one typed from the "#" pop-up would: formatted as a tag
// (so it shows and is saved as one), a blank behind it, the caret after.
void ContentBottomController::putTag(const QString& name) {
    if (!m_quill) return;
    // The field is emptied first, so the tag replaces what was there instead of being added to it.
    // Callers have to decide beforehand whether that text may go.
    clearInput();
    QuillHelper::insertTag(*m_quill, name, 0, 0);
    Q_EMIT focusRequested();
}

void ContentBottomController::clearInput() {
    if (!m_quill) return;
    // A fresh document that does not keep the old one's draft.
    m_quill->setDocument(new CacheDocument(false, m_quill));
}

// Resets the field without looking at its text: in the tag list with a tag open it restarts with
// that tag, and otherwise empty. Typed text is lost either way, unlike with setTagIntoInput().
void ContentBottomController::setTagIntoInputByTagList() {
    ContentController* page = mainVM();
    if (page && page->currentView.value() == ElementEvent::tagListBtn && !page->currentTag.isEmpty()) {
        putTag(page->currentTag);
        return;
    }
    clearInput();
}

bool ContentBottomController::isOnlyTag() const {
    // Matches one "#" followed by characters without a blank, after trimming: "#work" matches, but
    // "#work call", "# work" and a lone "#" do not. Being static, the pattern is built once.
    static const QRegularExpression onlyTag(QStringLiteral("^#\\S+$"));
    return onlyTag.match(plainText().trimmed()).hasMatch();
}

void ContentBottomController::setTagIntoInput(const QString& tagName) {
    try {
        // A field that is empty or holds only a tag is refilled: "#work" gives way to a chosen
        // "home", while "#work call" stays untouched.
        if (tagName.isEmpty()) return;
        // Typed text is never replaced by a chosen tag.
        if (!plainText().trimmed().isEmpty() && !isOnlyTag()) return;
        putTag(tagName);
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("标签放入输入框失败 ") + QString::fromUtf8(error.what()));
    }
}

// ---- the mini-input sub-window ----------------------------------------------------------

void ContentBottomController::onMultiWindowCall(const QVariant& argument) {
    const QVariantMap map = argument.toMap();
    // Both keys are needed, or the call is dropped without a word. The window id is checked before
    // anything inside the call is read.
    if (!map.contains(QStringLiteral("call")) || !map.contains(QStringLiteral("fromWindowId"))) return;
    bool isNumber = false;
    const int fromWindowId = map.value(QStringLiteral("fromWindowId")).toInt(&isNumber);
    // Only windows this process started may make notes in it.
    if (!isNumber || !MultiWindowManager::getInstance().subWindowIds().contains(fromWindowId)) {
        LogUtils::e(QStringLiteral("拒绝未知窗口的调用 ") + map.value(QStringLiteral("fromWindowId")).toString());
        return;
    }
    const QVariantMap call = map.value(QStringLiteral("call")).toMap();
    // Other methods are ignored silently, unlike an unknown window, which is logged.
    if (call.value(QStringLiteral("method")).toString() != QLatin1String("onReceived")) return;
    const QString text = call.value(QStringLiteral("arguments")).toString();
    // Text that is not valid JSON ends up like empty text, as an empty object, so the action name
    // and the arguments read as empty instead of failing.
    const QJsonObject args = text.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(text.toUtf8()).object();
    const MultiWindowActionType action =
        getWindowActionTypeWithName(args.value(QLatin1String("action")).toString());
    if (action == MultiWindowActionType::sendMainInputText) {
        recordSubWindowNote(args.value(QLatin1String("mainContent")).toArray(),
                            args.value(QLatin1String("mainContentStr")).toString());
    } else if (action == MultiWindowActionType::sendMainPopulateActiveNoteList) {
        answerNoteLookup(args.value(QLatin1String("markString")).toString());
    }
}

void ContentBottomController::recordSubWindowNote(const QJsonArray& content, const QString& text) {
    // These two fields are the input of recordMessage() and must be set together, as it reads the
    // type from one and the content from the other.
    mainContent = content;
    mainContentStr = text;
    // recordMessage() stands first so that it always runs. The rest matters only if it returned
    // false: a text that is not blank then goes into this window's editor instead of being lost,
    // and a blank one is dropped.
    if (recordMessage() || text.trimmed().isEmpty() || !m_quill) return;
    // A draft keeps its lines; the text follows on a line of its own.
    QJsonArray kept = m_quill->plainText().trimmed().isEmpty() ? QJsonArray() : m_quill->toDelta();
    // The ops are added in order behind the draft's own: a draft "a\n" and an incoming "b\n"
    // become "a\nb\n". The formatting they carry is kept, as the ops are not turned into plain
    // text.
    for (const QJsonValue& op : content) kept.append(op);
    m_quill->setDelta(kept);
    Q_EMIT focusRequested();
}

void ContentBottomController::answerNoteLookup(const QString& markString) {
    NoteTracker::blockSearchMiniWindow(markString, this, [](const db::Rows& rows) {
        // If no rows are found, an answer with an empty list is still sent.
        QJsonArray notes;
        for (const db::Row& row : rows) notes.append(QJsonObject::fromVariantMap(row));
        // Sent only while the mini-input window is there to take it.
        MultiWindowManager::getInstance().sendMiniInputWindowData(
            MultiWindowActionType::sendMiniInputPopulateActiveNoteListData, {{QStringLiteral("activeNoteList"), notes}});
    });
}

// ---- life cycle ---------------------------------------------------------------------------

void ContentBottomController::onInit() {
    // Lets a controller that was closed be opened again; without this its next onClose() would
    // return early and leave the handlers subscribed.
    m_closed = false;
    eventBus().on(kAppOnResume, this, [this](const QVariant&) { Q_EMIT focusRequested(); });
    emojiList = EmojiModel::tableList();
    // Only a controller that answers sub-windows listens for their calls; if two did, one call
    // could make two notes.
    if (answersSubWindows()) eventBus().on(kMultiWindow, this, [this](const QVariant& v) { onMultiWindowCall(v); });
}

void ContentBottomController::onClose() {
    if (m_closed) return;
    m_closed = true;
    // The handlers capture this, so they must be gone before the object is. Passing the owner
    // leaves other subscribers of the same event alone, and the multi-window event is dropped even
    // if onInit() did not subscribe to it.
    eventBus().offOwner(kAppOnResume, this);
    eventBus().offOwner(kMultiWindow, this);
}
