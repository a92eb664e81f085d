#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"
#include "widget/overlay_host.h"

class BuildText;
class QLabel;
class QScrollArea;
class SvgIcon;

// A note related to an AI answer, in a dialog in the middle of the window:
// "笔记详情" with a close icon, the note's creation time, and its text
// (attachments are not shown). A tapped #tag that the notes page knows
// switches the page to it and closes the dialog; any other tag does nothing.
// A click outside, Escape and the close icon close it.
class NoteDetailWidget : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr int kMaxHeight = 560;
    static constexpr int kPadding = 16;
    static inline const QString kTitle = QStringLiteral("笔记详情");

    NoteDetailWidget(OverlayHost* host, const ContentBean& note);

    const ContentBean& note() const { return m_note; }
    QWidget* box() const { return m_box; }
    QLabel* title() const { return m_title; }
    QLabel* timeLabel() const { return m_time; }
    SvgIcon* closeIcon() const { return m_close; }
    // The note's text, or nullptr for a note without content.
    BuildText* text() const { return m_text; }
    // What a tap on the tag named `name` (without "#") does.
    void selectTag(const QString& name);

protected:
    void layoutContent() override;

private:
    ContentBean m_note;
    QWidget* m_box;
    QLabel* m_title;
    SvgIcon* m_close;
    QLabel* m_time;
    QScrollArea* m_scroll = nullptr;
    BuildText* m_text = nullptr;
};

// Opens the note-detail dialog over the window of `context`; `done` runs once
// it has closed (at once when the window has no overlay). The dialog, or
// nullptr.
NoteDetailWidget* showNoteDetailDialog(QWidget* context, const ContentBean& note, Completion<> done = {});
