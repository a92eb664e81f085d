/*
 * Fills a set of callbacks through which a note card asks what is allowed and passes on what the
 * user does. `defaults` ties the questions to ContentUtils and most of the operations to a list
 * controller, and `menu` combines the answers with the note's own flags into the list of
 * operations.
 */
#include "pages/content/widget/card/card_actions.h"

#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_utils.h"
#include "utils/service_registry.h"
#include "widget/media/build_content_image.h"

CardActions CardActions::defaults(ContentListController* listVm) {
    // Without a given controller the registered one is taken, once, here. The lambdas hold copies
    // of this QPointer, which turns null when the controller is deleted, so callbacks that outlive
    // it do nothing.
    QPointer<ContentListController> vm = listVm ? listVm : ServiceRegistry::find<ContentListController>();
    CardActions a;
    a.isEdit = &ContentUtils::getIsEdit;
    a.isCopy = &ContentUtils::getIsCopy;
    a.isRelated = &ContentUtils::getIsRelated;
    a.isTransTextFail = &ContentUtils::isTransTextFail;
    a.isText = &ContentUtils::isText;
    a.operateList = &ContentUtils::setOperateList;
    a.dispatch = [vm](const ContentBean& note, const QString& key, QWidget* context, std::optional<CopyType> copyType) {
        if (vm) vm->contentOperation(note, key, context, copyType);
    };
    a.checkedChange = [vm](int opIndex, const QString& value, const ContentBean& note, QWidget* context) {
        if (vm) vm->checkedChange(opIndex, value, note, context);
    };
    a.selectedText = [vm](const QString& text) {
        if (vm) vm->selectedText = text;
    };
    a.imageCopy = [vm](const QString& path, const QString& fileId) {
        if (vm) vm->imageCopy(path, fileId);
    };
    // Cards show live notes (status 1); their gallery is of live notes too.
    a.imagePreview = [](const ContentBean& note, int index) { BuildContentImage::onTileClick(note, index, 1); };
    a.tagTap = [vm](const QString& name) {
        ContentController* page = vm ? vm->page() : nullptr;
        if (!page) return;
        // Cards pass only a name, so the first tag of that name is selected; an unknown name does
        // nothing.
        for (const TagList& tag : page->tagList.value()) {
            if (tag.name != name) continue;
            page->tagSelect(tag);
            return;
        }
    };
    a.fileReUpload = [](const QList<Media>& attachments, const ContentBean& note) {
        // Looked up at each call and not captured, so an uploader registered later is still found.
        if (FileReUploader* uploader = ServiceRegistry::find<FileReUploader>()) uploader->fileReUpload(attachments, note);
    };
    return a;
}

QList<OperateItem> CardActions::menu(const ContentBean& note, bool share) const {
    if (!operateList) return {};
    // A predicate that was not set counts as no.
    const auto ask = [&note](const Predicate& p) { return p && p(note); };
    // A flag that is missing counts as 0, and only the value 1 means yes.
    return operateList(note, ask(isEdit), ask(isCopy), note.isCollect.value_or(0) == 1, ask(isRelated),
                       note.isTodo.value_or(0) == 1, share);
}
