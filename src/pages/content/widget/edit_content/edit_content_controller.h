#pragma once

#include "beans/content_bean.h"
#include "beans/emoji_model.h"
#include "beans/media.h"
#include "beans/tag_list.h"
#include "utils/async.h"
#include "utils/observable.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/typed_character_handler.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class ContentController;
class ContentListController;
class MyQuillEditor;
class SocketManagerUtil;
class QWidget;

// The controller of one note edited where it is shown (its row of the
// note list, the follow-up dialog): loads the note's text and attachments
// into the editor, reacts to typed "#" and "@" with the tag and note
// pop-ups, adds and removes pictures and videos, and saves. A save is run by
// an EditContentSave of its own, which outlives this controller and its view.
class EditContentController : public QObject {
    Q_OBJECT
public:
    static inline const QString kVideoChosen = QStringLiteral("已选择视频，请保存者删除视频后再选择");
    static constexpr int kMaxFiles = 9;

    // Without them, the registered notes-page controllers and the process's
    // channel are used.
    explicit EditContentController(bool isAppend = false, ContentController* page = nullptr,
                                   ContentListController* listVm = nullptr, SocketManagerUtil* channel = nullptr,
                                   QObject* parent = nullptr);
    ~EditContentController() override;

    const bool isAppend;  // edited inside the follow-up dialog
    QList<EmojiModel> emojiList;
    // The strip: removed uploaded entries stay with action 2 (and are not shown).
    Observable<QList<Media>> imageList;
    Observable<QList<TagList>> tagCandidates;
    Observable<QList<ContentBean>> noteCandidates;
    ContentBean pageData;  // the note being edited
    QJsonArray initialContent;
    std::function<void(const ContentBean&)> onSaved;
    bool isChanged = false;
    bool isVideoSelected = false;
    QString initialType;
    QJsonArray mergedContent;
    QString contentText;

    CustomQuillController* controller() const { return m_controller; }
    TypedCharacterHandler* typing() const { return m_typing; }
    TagTracker* tagHelper() const { return m_typing ? m_typing->tagHelper() : nullptr; }
    NoteTracker* noteHelper() const { return m_typing ? m_typing->noteHelper() : nullptr; }
    ContentController* mainVM() const;
    ContentListController* listVM() const;

    // Fills the emoji list, the strip and the document from pageData; a
    // failure is logged and leaves what was built so far.
    void initData();
    void getImageList();
    void initPageData();
    // Builds the two trackers over the view's editor.
    void attachEditor(MyQuillEditor* editor);
    bool isVoice() const;

    void filterActiveTagList();
    bool setTagInContent();
    // An Enter that saves: takes the first tag candidate instead while the
    // tag pop-up offers some.
    void onEnterPressed();

    // Opens the picker and adds the picked pictures or videos to the strip.
    void selectPicAndVideo(QObject* context = nullptr);
    // The warning that refuses these picked files, or none.
    std::optional<QString> checkPicked(const QStringList& picked) const;
    // Checks and adds picked files; `done` runs once they are in the strip
    // (videos need their first frame) or were refused.
    void addPicked(const QStringList& picked, Completion<> done = {});
    // A pasted picture joins the strip; false when it was dropped (a video
    // is chosen, or the strip is full).
    bool addPastedImage(const QString& path);
    // The tile's remove badge: an uploaded entry is marked removed (action
    // 2), a local one leaves the strip.
    void removeEntry(int index);
    // The entries the strip shows (action other than 2), in order.
    QList<Media> shownImages() const;
    // Opens the preview of the shown entry at `index` with the shown
    // pictures as its gallery; a chosen video plays in the player dialog
    // over `context`'s window.
    void previewImage(const Media& media, int index, QWidget* context = nullptr);

    // Saves the document and the strip; `finished` runs once the save has
    // ended (its reply applied, or the failure that ended it).
    void updateContent(Completion<> finished = {});
    // An uploaded attachment has an address on the object store.
    static bool isUploaded(const Media& media);

Q_SIGNALS:
    // The editor should take the focus.
    void focusRequested();
    // In the follow-up dialog: a save has begun and the dialog closes now.
    void closeDialogRequested();
    // The controller is being let go with the page controllers (sign-out,
    // token expiry): its editor can save nothing more, and a follow-up
    // dialog around it closes.
    void ending();

private:
    QList<TagList> userTags() const;

    QPointer<ContentController> m_page;
    QPointer<ContentListController> m_listVm;
    SocketManagerUtil* m_channel = nullptr;
    QPointer<CustomQuillController> m_controller;
    QPointer<TypedCharacterHandler> m_typing;
};

// The controllers of the editors open right now, each under the tag its view
// registered it with (the view's edit key, else the note's unique id).
class EditContentControllers {
public:
    EditContentControllers() = delete;
    // Takes the controller; one registered before under the tag is deleted.
    static EditContentController* put(const QString& tag, std::unique_ptr<EditContentController> controller);
    static EditContentController* find(const QString& tag);
    // Deletes the controller registered under the tag, when it is this one.
    static void remove(const QString& tag, const EditContentController* controller);
    // Says `ending` on every registered controller, then lets go of all of them.
    static void removeAll();
};
