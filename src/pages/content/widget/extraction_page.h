#pragma once

#include "extraction/get_video_voice_helper.h"

#include <QPointer>

class ContentController;

// The notes page's list as the extraction steps change it: through the
// page's controller, so the list model hears of every change.
class ContentExtractionPage : public ExtractionPage {
public:
    explicit ContentExtractionPage(ContentController* page);

    void showNewest(const ContentBean& note) override;
    // The listed note keeps what only the list holds (its follow-up
    // records, its edit and playback marks).
    void replace(const ContentBean& note) override;
    void reloadTags() override;

    // The page's extraction steps, sent over `channel`.
    static std::unique_ptr<GetVideoVoiceHelper> makeHelper(ContentController* page, SocketManagerUtil& channel);

private:
    QPointer<ContentController> m_page;
};
