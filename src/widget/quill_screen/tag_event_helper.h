#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "db/sqlite_db.h"
#include "utils/async.h"
#include "utils/observable.h"

#include <QPoint>
#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>

class QuillController;

// What the two trackers of an editor share, whatever they offer: the typed
// token, where its marker stands, the caret's place in the window, and
// closing both pop-ups when the token is dropped.
class TagEventTracker {
public:
    TagEventTracker(QuillController* controller, QTextEdit* owner, std::function<void(const QString&)> onPick,
                    std::function<void()> onClose);
    virtual ~TagEventTracker();

    QString token;       // the token being typed, such as "#wo"; "" when none
    int startIndex = 0;  // offset of the marker in the plain text; 0 when none

    // Re-reads the token from the document: the text from startIndex through
    // `end` (startIndex when not given), trimmed; "" unless it begins with
    // the marker.
    void updateTagString(QChar marker, std::optional<int> end = std::nullopt);
    // The caret's top-left corner in the window, or none when it cannot be
    // worked out (no editor, not shown); then no pop-up opens.
    std::optional<QPoint> cursorPosition() const;
    // Drops the token and closes both pop-ups now.
    void resetHoverTagState();
    // The same, but a pop-up under the pointer stays open.
    void resetTagState();

protected:
    virtual void clearCandidates() = 0;
    // Drops the searches still running: their rows belong to an older token.
    void supersedeSearches() { ++m_searchGeneration; }

    QPointer<QuillController> m_controller;
    QPointer<QTextEdit> m_owner;
    std::function<void(const QString&)> m_onPick;
    std::function<void()> m_onClose;
    // Dies with the tracker, and with it every callback it guards.
    std::unique_ptr<QObject> m_context;
    int m_searchGeneration = 0;
};

// The tracker of one typed token, over the candidates it offers: tags
// (TagList, marker "#") or notes (ContentBean, marker "@"). Each editor owns
// one of each; the candidates list is its owner's.
template <typename T>
class TagEventHelper : public TagEventTracker {
public:
    TagEventHelper(QuillController* controller, QTextEdit* owner, Observable<QList<T>>* candidates,
                   std::function<void(const QString&)> onPick, std::function<void()> onClose)
        : TagEventTracker(controller, owner, std::move(onPick), std::move(onClose)), m_candidates(candidates) {}

    Observable<QList<T>>* candidates() const { return m_candidates; }

    // Tags: the candidates become copies of the given tags, in their order.
    void populateActiveTagList(const QList<TagList>& tags)
        requires std::is_same_v<T, TagList>
    {
        m_candidates->setAndNotify(tags);
    }

    // Notes: empties the candidates and searches the notes that match the
    // token; `done` runs once the rows are in (not for a superseded search,
    // whose rows are dropped).
    void populateActiveNoteList(std::function<void()> done = {})
        requires std::is_same_v<T, ContentBean>
    {
        supersedeSearches();
        m_candidates->setAndNotify({});
        blockSearch(std::move(done));
    }

    // The note search itself: appends the matching notes, newest first.
    void blockSearch(std::function<void()> done = {})
        requires std::is_same_v<T, ContentBean>;

    // The same search for a given text (the mini-input window's lookups).
    static void blockSearchMiniWindow(const QString& text, QObject* context, Completion<db::Rows> done);

    // Opens the tag pop-up at the caret; a pick hands the tag's name to the
    // owner, drops the token and reports insertTagSuccess.
    void showTagListToast()
        requires std::is_same_v<T, TagList>;
    // Opens the note pop-up at the caret; a pick hands the note's unique id
    // to the owner, drops the token and reports insertRelateSuccess.
    void showNoteListToast()
        requires std::is_same_v<T, ContentBean>;

protected:
    void clearCandidates() override { m_candidates->setAndNotify({}); }

private:
    Observable<QList<T>>* m_candidates;
};

using TagTracker = TagEventHelper<TagList>;
using NoteTracker = TagEventHelper<ContentBean>;
