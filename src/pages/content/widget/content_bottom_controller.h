#pragma once

#include "offline/note_sync_state.h"

#include "beans/content_bean.h"
#include "beans/emoji_model.h"
#include "beans/media.h"
#include "beans/tag_list.h"
#include "utils/async.h"
#include "point/point_action_type.h"
#include "utils/observable.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ContentController;
class QuillController;
class SocketManagerUtil;
struct SendResponseModel;

// The composer's controller: turns the composed Delta, its plain text and
// the pictures or video waiting in the strip into a new note. The note, its
// tag links, tags, quotes and file rows are stored in one transaction, the
// note goes to the newest end of the list, its files go to the object store
// and the note to the server as "upload_block". It also makes a note of one
// picked file at once, guards the strip's limits, resets the composer and
// answers the calls of the mini-input sub-window.
class ContentBottomController : public QObject {
    Q_OBJECT
public:
    static inline const QString kTooManyPictures = QStringLiteral("最多添加9张图片");
    static inline const QString kPictureTooLarge = QStringLiteral("选择的图片有大于20MB，请重新选择");
    static inline const QString kFileTooLarge = QStringLiteral("选择的图片大于20MB，请重新选择");
    static inline const QString kMixed = QStringLiteral("不能同时选择图片和视频，请重新选择");
    static inline const QString kTooManyVideos = QStringLiteral("不能选择超过2个视频，请重新选择");
    static inline const QString kVideoChosen = QStringLiteral("已选择视频，请先发送或者删除视频后再选择");
    static inline const QString kFileMissing = QStringLiteral("获取文件失败");
    static inline const QString kStoreFailed = QStringLiteral("保存失败，请重试");
    static constexpr int kMaxStrip = 9;

    // Without a page or channel given, the registered ContentController and
    // the process's channel are used.
    explicit ContentBottomController(ContentController* page = nullptr, SocketManagerUtil* channel = nullptr,
                                     QObject* parent = nullptr);
    ~ContentBottomController() override;

    // Registers a new controller in the service registry and starts it;
    // PageControllers::removeAll() deletes it.
    static ContentBottomController* registerInstance();

    // The editor's controller; the view may put its own in place.
    QuillController* quillController() const;
    void setQuillController(QuillController* controller);

    QList<EmojiModel> emojiList;
    Observable<QList<TagList>> tagCandidates;
    Observable<QList<ContentBean>> noteCandidates;
    QJsonArray mainContent;
    QString mainContentStr;
    // The strip's video choice, kept by the notes page with the strip
    // (ContentController::videoChoice); without a page, by this controller.
    bool isVideoSelected() const;
    QString videoPath() const;
    // Chooses the video at `path`, or (false) ends the choice.
    void setVideoSelected(bool selected, const QString& path = {});

    ContentController* mainVM() const;

    // Makes a note of mainContent, mainContentStr and the strip. False (and
    // nothing changed) for an empty document with an empty strip, and for a
    // note that could not be stored: then "保存失败，请重试" is shown, nothing
    // is listed or sent, and the document, strip and video choice stay.
    // `finished` runs once the note's send has ended (reply, failure or left
    // offline); never after false.
    virtual bool recordMessage(Completion<> finished = {});
    static QString getNoteType(const QStringList& pending, bool textIsEmpty, bool videoSelected);

    // Uploads the composed note's files, then registers it on the server.
    void uploadNoteList(const QString& type, ContentBean note, const QStringList& pending,
                        const QList<Media>& attachments, Completion<> finished = {});
    // The uploaded files, or none (also for an empty list).
    void upLoadFile(const QList<Media>& attachments, const QString& uniqueId,
                    Completion<std::optional<QList<Media>>> done);
    // Claims the note for this send: its stored state, and the list shows it.
    void claimSend(ContentBean& note);
    // Moves the stored note's sync state on by the event (with `whenInStep`
    // written too when the note ends in step, and an accepted upload's
    // `sentTags` settled) and shows the stored row in the list; true when the
    // note ends in step.
    bool settle(const QString& uniqueId, NoteSyncState::Event event, const QVariantMap& whenInStep = {},
                const NoteSyncState::TagChanges& sentTags = {});
    void showStored(const QString& uniqueId);

    // One picked file becomes a note at once.
    void fileSelectChange(const QString& path, Completion<> finished = {});
    void fileUpload(const QList<Media>& files, ContentBean note, Completion<> finished = {});
    void fileReUpload(const QList<Media>& files, const ContentBean& note, Completion<> finished = {});

    // Opens the picker and puts the picked pictures or videos into the strip.
    void selectPicAndVideo(QObject* context = nullptr);
    // The picked files, checked against the strip's limits: the warning
    // that refuses them, or none.
    std::optional<QString> checkPicked(const QStringList& picked) const;
    // Checks and adds picked files; `done` runs once the strip holds them
    // (videos need their first frame) or they were refused.
    void addPicked(const QStringList& picked, Completion<> done = {});

    // Asks the view to open the link-extraction dialog.
    void showLinkDialog();

    // Composer resets.
    void setTagIntoInputByTagList();
    virtual void setTagIntoInput(const QString& tagName);
    virtual bool isOnlyTag() const;
    virtual void clearInput();

    // The mini-input sub-window's calls, as the bus hands them over.
    void onMultiWindowCall(const QVariant& argument);
    // The sub-window's text becomes a note as the composer's does. The
    // sub-window has already let go of it: a text that could not be made a
    // note ("保存失败，请重试") is put into the composer's editor, after any
    // draft there, so that nothing typed is lost and it can be sent again.
    void recordSubWindowNote(const QJsonArray& content, const QString& text);

    void onInit();
    void onClose();

Q_SIGNALS:
    // The editor should take the focus.
    void focusRequested();
    // The link-extraction dialog should open.
    void linkDialogRequested();

protected:
    // The steps a twin of the composer (the follow-up dialog's controller)
    // takes its own way. A made note, before it is stored.
    virtual void placeComposed(ContentBean& note);
    // The note and its rows were stored, or not: a stored note goes to the
    // newest end of the list; one that was not is shown nowhere.
    virtual void composedStored(const ContentBean& note, bool stored);
    // The server accepted the note, and its rows are in step.
    virtual void composedAccepted(const ContentBean& note) { Q_UNUSED(note); }
    // The usage event of pictures or videos put into the strip.
    virtual PointActionType pickEvent() const;
    // Whether the mini-input sub-window's calls are answered here.
    virtual bool answersSubWindows() const { return true; }
    SocketManagerUtil& channel() const;

private:
    bool storeComposed(const ContentBean& note, const QList<Media>& attachments, const QString& thumbnail);
    void sendBlock(ContentBean note, const QJsonArray& attachments, const QList<Media>& uploaded,
                   const NoteSyncState::TagChanges& sentTags, const QString& blockJson, Completion<> finished);
    // Searches the notes for the mini-input window's @ token and answers it.
    void answerNoteLookup(const QString& markString);
    void onReply(ContentBean note, const QList<Media>& uploaded, const NoteSyncState::TagChanges& sentTags,
                 const SendResponseModel& reply);
    bool isDeletedWhileUploading(const QString& uniqueId);
    // The end of a note's file upload. The send ends here (refused when the
    // upload failed) and false comes back when the note was deleted
    // meanwhile or nothing was uploaded; otherwise the stored files take the
    // uploaded paths and links, and the send goes on.
    bool takeUploaded(const QString& uniqueId, const std::optional<QList<Media>>& uploaded, const Completion<>& finished);
    void insertNewest(const ContentBean& note);
    void putTag(const QString& name);
    QString plainText() const;

    QPointer<ContentController> m_page;
    SocketManagerUtil* m_channel = nullptr;
    QPointer<QuillController> m_quill;
    bool m_closed = false;
    bool m_ownVideoSelected = false;
    QString m_ownVideoPath;
};
