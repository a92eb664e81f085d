#pragma once

#include "beans/app_enums.h"
#include "beans/content_bean.h"
#include "offline/note_sync_state.h"
#include "utils/async.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class ContentController;
class QWidget;
class SocketManagerUtil;

// The controller the note list and its cards share: the little state the
// card operations need and the in-place editing cycle. One per notes page,
// created and registered by the centre column; PageControllers::removeAll()
// deletes it. It changes listed notes only through the page's controller,
// so the list model hears of every change.
class ContentListController : public QObject {
    Q_OBJECT
public:
    static inline const QString kRelatePageUpdate = QStringLiteral("relatePageUpdate");
    static inline const QString kAdUpdata = QStringLiteral("adUpdata");

    static inline const QString kUploadingText = QStringLiteral("正在上传中，请稍后");
    static inline const QString kOfflineText = QStringLiteral("网络异常，请检查网络");
    static inline const QString kImageOfflineText = QStringLiteral("网络异常，获取图片失败");
    static inline const QString kFailedText = QStringLiteral("操作失败");
    static inline const QString kUpdateFailedText = QStringLiteral("更新失败");
    static inline const QString kCopiedText = QStringLiteral("复制成功");
    static inline const QString kCopyFailedText = QStringLiteral("复制失败");
    static inline const QString kSavedText = QStringLiteral("已保存至【Parvok-全部】");

    // `page` is the notes page's controller; the registered one when null.
    // `channel` carries the card operations' requests; the process's own when null.
    explicit ContentListController(ContentController* page = nullptr, QObject* parent = nullptr,
                                   SocketManagerUtil* channel = nullptr);
    ~ContentListController() override;

    // Registers a new controller in the service registry (replacing one left there).
    static ContentListController* registerInstance();

    // Idempotent: drops every "adUpdata" callback of the bus.
    void onClose();

    // Unique ids (or file ids) of the save-as copies now running, the very
    // set ContentUtils::downloadFile is given: one set, shared.
    std::shared_ptr<QStringList> savingIds = std::make_shared<QStringList>();
    QByteArray imageBytes;  // the last image prepared for copying
    QString fileId;         // that image's file id
    QString selectedText;   // what the user selected in a card's text

    // The notes are taken by value: a card hands in its listed note, which
    // these operations replace in the list.
    //
    // Starts an in-place edit of the note: an earlier editor closes unsaved,
    // the note turns into the editor row. Refused while the note uploads,
    // offline, and for a note that cannot be edited.
    void editContent(ContentBean note);
    // Ends an edit after the editor saved a changed note: the saved note takes
    // the place of the listed note whose id is the saved note's unique id.
    void updateConetent(ContentBean note);
    // The voice card's inline editor saved: the listed note takes a deep copy
    // of the edited content. isInPlaceEditing is left to the voice card.
    void editContentSave(ContentBean listed, ContentBean edited);
    // The voice card's inline editor was cancelled.
    void cancelEdit(ContentBean note);
    // The editor row closed without a change (cancel, or save of nothing).
    void closeEditor(ContentBean note);

    // The dispatcher of every card menu entry and button, by the entry's
    // value key; `copyType` is what the pointer was over when a context
    // menu opened.
    void contentOperation(ContentBean note, const QString& key, QWidget* context,
                          std::optional<CopyType> copyType = std::nullopt);
    // A check box of the note's text was ticked: op index, "checked" or "unchecked".
    void checkedChange(int opIndex, const QString& value, ContentBean note, QWidget* context);
    // Prepares the image at `path` (file id `fileId`) for a later copy: the
    // local file, else the cached copy, else a download (then cached). The
    // bytes of an earlier image are dropped at once, and a late answer for
    // an image no longer pointed at is not taken.
    void imageCopy(const QString& path, const QString& fileId);

    // Favourite ("favor", isCollect), to-do ("todo", isTodo) and delete
    // ("delete", status 1); -1 means not given. A note the server never
    // accepted changes only here: its row is written (and the offline replay
    // sends it as it now is), or on delete its rows go. Otherwise the change
    // is shown and stored at once, then sent; `done` runs once it is over.
    void noteOperation(ContentBean note, QWidget* context, const QString& key, int isCollect = -1, int isTodo = -1,
                       int status = -1, Completion<> done = {});
    // The list after a sent favourite, to-do or delete: a deleted note leaves
    // it, and so does a note taken off the to-do list in the to-do view.
    void handleStatusAndTodo(int status, int isTodo, const ContentBean& note);
    void removeItemAndRefresh(const ContentBean& note);
    // Voice to text of the note's first attachment, through AsrUtil.
    void audioAsr(ContentBean note);
    // The note with the transcript (or its failure) applied and stored.
    ContentBean transcribed(ContentBean note, const std::optional<QString>& text);
    // The listed note when its transcript came after a change of its text.
    static ContentBean outrun(ContentBean note);
    // Sends the note's content ("update_content"); a refusal marks the note
    // failed. With `saveAttr` the note's attr goes along (a polished voice
    // note's {"isPolishSuccess": true}); otherwise an empty one. `columns`
    // (the changed columns of the row, when the caller has not stored them)
    // are written with the note's pending change.
    void uploadContentText(ContentBean note, Completion<> done = {}, bool saveAttr = false,
                           const QVariantMap& columns = {});
    // The note's content as its row holds it; nullopt when there is no row.
    // A transcript or polish result applies only over the text it was asked
    // for: one that changed meanwhile is the later change.
    static std::optional<QJsonArray> storedContent(const ContentBean& note);
    // Copies the note's text, the selected text or the prepared image; no
    // copy type (the card header's menu) copies the text.
    void copyOperation(const ContentBean& note, std::optional<CopyType> copyType, QWidget* context);
    // From `index` on, the first op that is a checklist line.
    static std::optional<int> findClosestListAttributeIndex(const QList<ContentItem>& content, int index);
    // Saves the source's text, tags and quotes as a new note, listed and
    // sent at once when online; offline the offline replay sends it.
    void createNewNote(QWidget* context, const ContentBean& source, Completion<> done = {});
    // The note was accepted: the listed one is marked so, and its row written.
    void refreshContentList(ContentBean note);

    // The name a downloaded image is cached under: the milliseconds, and the
    // extension of the path's base name when it is 1 to 8 letters or digits.
    static QString cachedImageName(const QString& path, qint64 ms);

    // Rebuilds the rows registered under these ids (a note's row key).
    void update(const QStringList& ids);

    ContentController* page() const { return m_page; }

Q_SIGNALS:
    void rebuildRequested(const QStringList& ids);

private:
    // Sets isEditing of the listed notes of the note's row key.
    void setListedEditing(const ContentBean& note, bool editing);
    static void announce(const ContentBean& note);

    // The listed note of the same id (its unique id when it has none).
    std::optional<ContentBean> findListed(const ContentBean& note) const;
    // Puts the note in place of the listed notes of its id.
    void replaceListed(const ContentBean& note);
    // Puts a changed follow-up record into its listed parent.
    void replaceListedRecord(const ContentBean& record);
    void rebuildPage();
    void localNoteOperation(ContentBean note, const QString& key, int isCollect, int isTodo, int status);
    bool deleteNewNote(const ContentBean& note);
    bool deleteLocalNote(const ContentBean& note);
    void onOperationReply(ContentBean note, int code, NoteSyncState::Flag flag, qint64 carried);
    void copyImage(const ContentBean& note);
    void keepImage(int request, const QString& fileId, const QByteArray& bytes);
    void cacheImage(const QString& path, const QString& fileId, const QByteArray& bytes);
    void sendNewNote(ContentBean note, const NoteSyncState::TagChanges& sentTags, const QString& blockJson,
                     Completion<> done);

    QPointer<ContentController> m_page;
    SocketManagerUtil* m_channel = nullptr;
    int m_imageRequest = 0;  // counts imageCopy calls: only the latest may fill imageBytes
    bool m_closed = false;
};
