/*
 * Runs the in-place editing cycle on the listed notes and spreads the news of it. An operation
 * changes notes inside a callback given to the page controller's changeListedNotes, where the
 * returned bool says whether that note was changed; it then asks for row rebuilds through
 * rebuildRequested, sends the note as JSON on the event bus, or does both. Notes are matched by
 * row key, except in updateConetent, which compares ids. With the page's controller gone the list
 * step is skipped, but signals and announcements still go out.
 */
#include "pages/content/widget/content_list/content_list_controller.h"

#include "pages/content/content_controller.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"

ContentListController::ContentListController(ContentController* page, QObject* parent)
    : QObject(parent), m_page(page ? page : ServiceRegistry::find<ContentController>()) {}

ContentListController::~ContentListController() { onClose(); }

ContentListController* ContentListController::registerInstance() {
    return ServiceRegistry::put(std::make_unique<ContentListController>());
}

void ContentListController::onClose() {
    // off() is given only the event name, so a repeated call would also drop callbacks added since
    // the first one.
    if (m_closed) return;
    m_closed = true;
    eventBus().off(kAdUpdata);
}

void ContentListController::announce(const ContentBean& note) {
    eventBus().emit(kRelatePageUpdate, QVariant(note.toJson()));
}

void ContentListController::update(const QStringList& ids) { Q_EMIT rebuildRequested(ids); }

void ContentListController::setListedEditing(const ContentBean& note, bool editing) {
    if (!m_page) return;
    const QString key = ContentController::rowKey(note);
    m_page->changeListedNotes([&](ContentBean& n) {
        // Returning false for a note already in the wanted state keeps it from counting as
        // changed.
        if (ContentController::rowKey(n) != key || n.isEditing == editing) return false;
        n.isEditing = editing;
        return true;
    });
}

void ContentListController::editContent(ContentBean note) {
    const QString key = ContentController::rowKey(note);
    if (m_page) {
        bool closedEarlier = false;
        // One pass: the first open editor closes unsaved, this note opens.
        m_page->changeListedNotes([&](ContentBean& n) {
            bool changed = false;
            if (!closedEarlier && n.isEditing) {
                n.isEditing = false;
                closedEarlier = true;
                changed = true;
            }
            // If this note was itself the first open editor, the block above has just closed it;
            // it is opened again here and ends the pass open.
            if (ContentController::rowKey(n) == key && !n.isEditing) {
                n.isEditing = true;
                changed = true;
            }
            return changed;
        });
    }
    ContentController::isInPlaceEditing = true;
    // The copy was taken before the pass over the list, so its own flag is set before it is
    // announced.
    note.isEditing = true;
    announce(note);
}

void ContentListController::updateConetent(ContentBean note) {
    // Cleared first, because this copy replaces the listed note whole and would otherwise leave
    // the row an editor.
    note.isEditing = false;
    if (m_page) {
        bool replaced = false;
        m_page->changeListedNotes([&](ContentBean& n) {
            // Once one note is replaced the rest are passed over, so a second note with the same
            // id stays as it was.
            if (replaced || n.id != note.uniqueId) return false;
            replaced = true;
            n = note;
            return true;
        });
    }
    ContentController::isInPlaceEditing = false;
    update({note.uniqueId});
}

void ContentListController::editContentSave(ContentBean listed, ContentBean edited) {
    // Through the JSON form and back: the listed note shares nothing with the editor's.
    QList<ContentItem> copy;
    copy.reserve(edited.content.size());
    for (const ContentItem& item : edited.content) copy.append(ContentItem::fromJson(item.toJson()));
    if (m_page) {
        const QString key = ContentController::rowKey(listed);
        m_page->changeListedNotes([&](ContentBean& n) {
            if (ContentController::rowKey(n) != key) return false;
            n.content = copy;
            n.isEditing = false;
            return true;
        });
    }
    // The rebuild goes by the listed note's id, while the announcement carries the edited note
    // just as it was handed in.
    update({listed.uniqueId});
    announce(edited);
}

void ContentListController::cancelEdit(ContentBean note) {
    setListedEditing(note, false);
    update({note.uniqueId});
    note.isEditing = false;
    announce(note);
}

// Unlike cancelEdit, this clears the shared isInPlaceEditing flag and announces nothing.
void ContentListController::closeEditor(ContentBean note) {
    setListedEditing(note, false);
    ContentController::isInPlaceEditing = false;
    update({note.uniqueId});
}

// Filled in with the card operations.
void ContentListController::contentOperation(ContentBean, const QString&, QWidget*, std::optional<CopyType>) {}
void ContentListController::checkedChange(int, const QString&, ContentBean, QWidget*) {}
void ContentListController::imageCopy(const QString&, const QString&) {}
