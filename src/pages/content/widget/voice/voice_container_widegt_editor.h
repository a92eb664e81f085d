#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"

#include <QWidget>

class ContentController;
class ContentListController;
class EditContent;

// A voice note's card while its transcript is edited in place: the player
// bar over the in-place editor, framed in green. It is the list's editor
// row for the note (the one widget the list keeps). The editor works on a
// copy of the note; its save and its cancel end the in-place edit.
class VoiceEditorRow : public QWidget {
    Q_OBJECT
public:
    // `page` and `listVm` are the editor's controllers (the registered ones when null).
    VoiceEditorRow(const ContentBean& note, VoiceCards::Callbacks callbacks, ContentController* page,
                   ContentListController* listVm, QWidget* parent = nullptr);

    EditContent* editor() const { return m_editor; }
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ContentBean listed() const;

    ContentBean m_note;
    VoiceCards::Callbacks m_callbacks;
    EditContent* m_editor = nullptr;
};
