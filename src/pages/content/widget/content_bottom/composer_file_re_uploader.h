#pragma once

#include "pages/content/widget/card/card_services.h"

// A card's "上传失败" tap sends the note's files again through the page's
// one composer controller, the sender of every new file note. It is looked
// up at the tap, so a composer made anew after a sign-in is the one used.
class ComposerFileReUploader : public FileReUploader {
public:
    void fileReUpload(const QList<Media>& attachments, const ContentBean& note) override;

    // Registers one, unless a re-uploader is registered already.
    static void install();
};
