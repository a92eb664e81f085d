#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "widget/quill_screen/tag_event_helper.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QuillController;
class QTextEdit;

// What each typed character does to an editor's #tag and @note tokens: it
// starts a token, narrows the candidates and opens, moves or closes the
// pop-ups, marks a growing tag, and ends a token. The three editors (the
// composer, the in-place editor and the follow-up editor) differ in how a
// blank or line break ends a tag and in how the mark is repaired with no
// token open; Rules says which.
class TypedCharacterHandler : public QObject {
    Q_OBJECT
public:
    // A blank or line break outside @ mode.
    enum class BlankRule {
        stopsOpenTag,  // with a tag token open: the mark stops, the token ends
        stopsAnyTag,   // always: the mark stops behind the caret, the token ends
        resetsOnly,    // a blank only ends the token (the mark stays as it is); a line break is typed text
    };
    // With no token open, after a typed "#".
    enum class RepairRule {
        repairAndClear,  // re-mark the #word at the caret; a blank clears the mark behind it
        repair,          // re-mark the #word at the caret
        none,
    };
    struct Rules {
        bool atBlankEndsTagOnly = true;  // in @ mode a blank closes the pop-ups but keeps the @ token
        BlankRule blank = BlankRule::stopsOpenTag;
        bool emptyTagTokenHides = false;  // an emptied tag token hides the pop-ups (a pointer over one keeps it)
        RepairRule repair = RepairRule::repairAndClear;
        bool tagPickMarks = true;         // a picked tag gets the tag mark
    };

    // `tags` gives the user's tags in the tag list's order; `focus` gives the
    // editor the keyboard after a pick.
    TypedCharacterHandler(QuillController* controller, QTextEdit* editor, Observable<QList<TagList>>* tagCandidates,
                          Observable<QList<ContentBean>>* noteCandidates, std::function<QList<TagList>()> tags,
                          std::function<void()> focus, Rules rules, QObject* parent = nullptr);
    ~TypedCharacterHandler() override;

    TagTracker* tagHelper() const { return m_tagHelper.get(); }
    NoteTracker* noteHelper() const { return m_noteHelper.get(); }
    // Whether a # or @ token is being typed.
    bool tokenOpen() const;

    // Every plain insert of the editor: the text and where it went in.
    void onTextInserted(const QString& text, int index);
    // Puts "#", the first tag candidate and a blank in place of the typed
    // token; false when the tag pop-up is not offering any (or on failure).
    bool setTagInContent();
    // The user's tags whose names hold the typed token without its "#".
    void filterActiveTagList();
    // Outside text pasted: plain while a token is open, else with tag marks.
    void onPasteText(const QString& text);

private:
    void handleNoteToken(const QString& text, int index, int end);
    void handleTagToken(const QString& text, int end);
    void handleNoToken(const QString& text, int index, int end);
    bool handleBlank(const QString& text, int index);
    void stopTagStyle(int index, int length);
    void showNotes();
    void pickTag(const QString& name);

    QPointer<QuillController> m_controller;
    std::function<QList<TagList>()> m_tags;
    std::function<void()> m_focus;
    Rules m_rules;
    std::unique_ptr<TagTracker> m_tagHelper;
    std::unique_ptr<NoteTracker> m_noteHelper;
    // A pick writes the tag or quote itself: its inserts are not typing.
    bool m_picking = false;
};
