/*
 * Passes notes on to the ContentListController registered at the moment of each call and keeps no
 * pointer to it.
 */
#include "pages/content/widget/ai_helper/ai_note_saver_adapter.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"

void ContentListNoteSaver::install() {
    if (ServiceRegistry::isRegistered<AiNoteSaver>()) return;
    ServiceRegistry::put<AiNoteSaver>(std::make_unique<ContentListNoteSaver>());
}

void ContentListNoteSaver::createNewNote(const ContentBean& note, Completion<> done) {
    ContentListController* list = ServiceRegistry::find<ContentListController>();
    if (!list) {
        LogUtils::e(QStringLiteral("保存为笔记失败：笔记列表未打开"));
        // The completion runs on failure too, so whoever waits for it goes on although nothing was
        // saved.
        if (done) done();
        return;
    }
    list->createNewNote(nullptr, note, std::move(done));
}
