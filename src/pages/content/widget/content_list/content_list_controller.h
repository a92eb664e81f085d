#pragma once

#include "beans/app_enums.h"
#include "beans/content_bean.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class ContentController;
class QWidget;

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

    // `page` is the notes page's controller; the registered one when null.
    explicit ContentListController(ContentController* page = nullptr, QObject* parent = nullptr);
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
    // Starts an in-place edit of the note (the card checks whether it may):
    // an earlier editor closes unsaved, the note turns into the editor row.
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
    // Prepares the image at `path` (file id `fileId`) for a later copy.
    void imageCopy(const QString& path, const QString& fileId);

    // Rebuilds the rows registered under these ids (a note's row key).
    void update(const QStringList& ids);

    ContentController* page() const { return m_page; }

Q_SIGNALS:
    void rebuildRequested(const QStringList& ids);

private:
    // Sets isEditing of the listed notes of the note's row key.
    void setListedEditing(const ContentBean& note, bool editing);
    static void announce(const ContentBean& note);

    QPointer<ContentController> m_page;
    bool m_closed = false;
};
