/*
 * Passes a card's failed files and their note on to the composer controller found in the registry
 * at that moment; with none registered the call does nothing.
 */
#include "pages/content/widget/content_bottom/composer_file_re_uploader.h"

#include "pages/content/widget/content_bottom_controller.h"
#include "utils/service_registry.h"

void ComposerFileReUploader::fileReUpload(const QList<Media>& attachments, const ContentBean& note) {
    if (auto* composer = ServiceRegistry::find<ContentBottomController>()) composer->fileReUpload(attachments, note);
}

void ComposerFileReUploader::install() {
    if (!ServiceRegistry::isRegistered<FileReUploader>())
        ServiceRegistry::put<FileReUploader>(std::make_unique<ComposerFileReUploader>());
}
