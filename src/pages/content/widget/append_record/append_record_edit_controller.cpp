#include "pages/content/widget/append_record/append_record_edit_controller.h"

#include "pages/content/widget/content_controller.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/quill_screen/quill_controller.h"

AppendRecordEditController::AppendRecordEditController(ContentBean parentNote, ContentController* page,
                                                       SocketManagerUtil* channel, QObject* parent)
    : ContentBottomController(page ? page : ServiceRegistry::find<ContentController>(), channel, parent),
      m_parent(std::move(parentNote)) {}

// Announced before the base's candidates and editor controller go: an editor
// that lets go of the controller here never reaches them dead.
AppendRecordEditController::~AppendRecordEditController() { Q_EMIT ending(); }

AppendRecordEditController* AppendRecordEditController::registerInstance(const ContentBean& parentNote) {
    AppendRecordEditController* controller =
        ServiceRegistry::put<AppendRecordEditController>(std::make_unique<AppendRecordEditController>(parentNote));
    controller->onInit();
    return controller;
}

bool AppendRecordEditController::recordMessage(Completion<> finished) {
    ContentController* page = mainVM();
    // Owned by the page: a sign-out takes it along with everything else.
    auto* sender = new AppendRecordEditController(m_parent, page, &channel(), page);
    sender->mainContent = mainContent;
    sender->mainContentStr = mainContentStr;
    const bool made = sender->ContentBottomController::recordMessage([sender, finished] {
        if (finished) finished();
        sender->deleteLater();
    });
    if (!made) {
        sender->deleteLater();
        return false;
    }
    // What the send took is gone from this editor as from the composer's;
    // the video choice is the page's and the send ended it.
    mainContent = QJsonArray();
    return true;
}

void AppendRecordEditController::clearInput() {
    if (QuillController* quill = quillController()) quill->setDocument(new DeltaDocument(quill));
}

void AppendRecordEditController::placeComposed(ContentBean& note) { note.parentId = m_parent.uniqueId; }

void AppendRecordEditController::composedStored(const ContentBean& note, bool stored) {
    if (!stored) return;
    m_parent.appendRecords.append(note);
    if (ContentController* page = mainVM()) {
        // The parent's card lists the new record last.
        page->changeListedNotes([&](ContentBean& listed) {
            if (listed.uniqueId != note.parentId) return false;
            listed.appendRecords.append(note);
            return true;
        });
    }
    ToastUtil::showSuccess(kAdded);
}

void AppendRecordEditController::composedAccepted(const ContentBean& note) {
    Q_UNUSED(note);
    // The record's card shows its new state.
    if (ContentController* page = mainVM()) Q_EMIT page->rebuildRequested({});
}
