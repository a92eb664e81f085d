/*
 * Opens the related-notes dialog and chooses the widget for a note in it. One static record holds
 * guarded pointers to the current dialog's state and frame. While that state lives,
 * showRelateNote() loads the new note into it instead of opening another dialog. Closing the frame
 * disposes the state and clears the record.
 */
#include "pages/content/widget/relate_helper.h"

#include "connectivity/connectivity_manager.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_services.h"
#include "pages/content/widget/content_utils.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "pages/content_type_page/related_page/relate_page.h"
#include "pages/content_type_page/related_page/widget/relate_note_card.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/common/show_base_page.h"

namespace {
struct Open {
    QPointer<RelatePageState> state;
    QPointer<ShowBasePage> frame;
};
Open& open() {
    static Open current;
    return current;
}

bool editsInsideCard(const ContentBean& note) {
    return note.type == QLatin1String("audio") || note.type == QLatin1String("voice");
}
}  // namespace

void RelateHelper::install() {
    if (!ServiceRegistry::isRegistered<RelateHelper>()) ServiceRegistry::put<RelateHelper>(std::make_unique<RelateHelper>());
}

RelatePageState* RelateHelper::currentState() { return open().state; }
ShowBasePage* RelateHelper::currentFrame() { return open().frame; }

void RelateHelper::showRelateNote(const ContentBean& note, QWidget* context) {
    if (RelatePageState* state = open().state) return state->updateContent(note);
    // The callback runs inside the page's constructor, before the panes are built, so
    // currentState() already answers while they are made.
    auto* page = new RelatePage(note, [](RelatePageState* state) { open().state = state; });
    ShowBasePage* frame = ShowBasePage::show(context, page, false);
    if (!frame) {
        // Without a frame no closed signal will come to clear the record, so it is cleared here.
        open() = {};
        return;
    }
    open().frame = frame;
    QObject::connect(page->state(), &RelatePageState::closeRequested, frame, [frame] { frame->pop(); });
    QPointer<RelatePageState> state = page->state();
    QObject::connect(frame, &OverlayRoute::closed, frame, [frame, state] {
        // The dialog's controllers and listeners end with it, not when its
        // widgets are deleted later.
        if (state) state->dispose();
        // Compared first, so a late close does not wipe the record of a dialog opened since.
        if (open().frame == frame) open() = {};
    });
}

QString RelateHelper::editKey(const ContentBean& note, const QString& side) {
    // The side keeps the same note apart in both panes: id "7" on side "left" gives "7_left_edit".
    return (note.id.isEmpty() ? note.uniqueId : note.id) + QLatin1Char('_') + side + QStringLiteral("_edit");
}

// Checks the upload, then the connection, each with its own warning; the note's own right to be
// edited decides last.
bool RelateHelper::mayEdit(const ContentBean& note) {
    if (note.isUploadSuccess == UploadStatusType::uploading) {
        ToastUtil::showWarning(ContentListController::kUploadingText);
        return false;
    }
    if (!ConnectivityManager::getInstance().isConnect()) {
        ToastUtil::showWarning(ContentListController::kOfflineText);
        return false;
    }
    return ContentUtils::getIsEdit(note);
}

QWidget* RelateHelper::buildItemContent(const ContentBean& note, const ItemOptions& options, QWidget* parent) {
    // Voice and audio notes keep their card even while being edited, because their editing happens
    // inside it.
    if (note.isEditing && !editsInsideCard(note)) {
        EditContent::Settings settings = EditContent::listRow(note);
        settings.editKey = editKey(note, options.side);
        settings.isFramed = true;
        settings.isCalculated = options.isCalculated;
        settings.isAppend = false;
        settings.onSaved = options.onSaved;
        return new EditContent(note, options.onCancel, settings, parent);
    }
    return new RelateNoteCard(note, options.index, options.onEdit, parent);
}
