/*
 * Carries the extraction steps' list changes to the page's controller. The controller is held
 * weakly, so each call does nothing once the page is gone.
 */
#include "pages/content/widget/extraction_page.h"

#include "pages/content/widget/content_controller.h"

ContentExtractionPage::ContentExtractionPage(ContentController* page) : m_page(page) {}

void ContentExtractionPage::showNewest(const ContentBean& note) {
    if (!m_page) return;
    m_page->prependListed(note);
    // Scrolls after the insert, so that the new row is already counted.
    m_page->scrollToBottom();
}

void ContentExtractionPage::replace(const ContentBean& note) {
    if (!m_page) return;
    const QString key = ContentController::rowKey(note);
    m_page->changeListedNotes([&](ContentBean& listed) {
        if (ContentController::rowKey(listed) != key) return false;
        ContentBean next = note;
        // These fields are taken from the listed row before it is overwritten. Another field that
        // only the list holds must be added here, or each replace would reset it.
        next.appendRecords = listed.appendRecords;
        next.isEditing = listed.isEditing;
        next.isPlaying = listed.isPlaying;
        next.isHover = listed.isHover;
        listed = next;
        return true;
    });
}

void ContentExtractionPage::reloadTags() {
    if (m_page) m_page->rechPageTag();
}

// The helper owns the page adapter, but the adapter does not own the controller.
std::unique_ptr<GetVideoVoiceHelper> ContentExtractionPage::makeHelper(ContentController* page,
                                                                      SocketManagerUtil& channel) {
    return std::make_unique<GetVideoVoiceHelper>(GetVideoVoiceHelper::sendOver(channel),
                                                 std::make_unique<ContentExtractionPage>(page));
}
