/*
 * Follows the marker word being typed, looks up candidates for it and opens the pop-ups that offer
 * them. The token is re-read from the document, feeds the note search, and is dropped once a pick
 * has been handed to the owner. Searches and pop-ups answer later through callbacks, so two guards
 * decide whether an answer still counts: the search generation for outdated tokens and m_context
 * for a tracker that is gone.
 */
#include "widget/quill_screen/tag_event_helper.h"

#include "point/send_point_manager.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/note_search.h"
#include "widget/quill_screen/quill_controller.h"

// The trackers are not QObjects themselves, so m_context is a bare one that gives callbacks
// something whose destruction they can notice.
TagEventTracker::TagEventTracker(QuillController* controller, QTextEdit* owner,
                                 std::function<void(const QString&)> onPick, std::function<void()> onClose)
    : m_controller(controller),
      m_owner(owner),
      m_onPick(std::move(onPick)),
      m_onClose(std::move(onClose)),
      m_context(std::make_unique<QObject>()) {}

TagEventTracker::~TagEventTracker() = default;

void TagEventTracker::updateTagString(QChar marker, std::optional<int> end) {
    const QString text = m_controller ? m_controller->plainText() : QString();
    // `end` is inclusive, hence the + 1 below. In "see #wo" with startIndex 4 and end 6 the token
    // is "#wo"; without `end` just the character at 4 is read.
    const int last = end.value_or(startIndex);
    if (startIndex <= text.size() && startIndex <= last) {
        token = text.mid(startIndex, last - startIndex + 1).trimmed();
        if (token.startsWith(marker)) return;
    }
    token.clear();
}

std::optional<QPoint> TagEventTracker::cursorPosition() const {
    // The editor's own layout puts the caret where it is drawn, wrapped
    // lines included.
    if (!m_owner || !m_owner->isVisible() || !m_owner->window()) return std::nullopt;
    // cursorRect() is in viewport coordinates, so the result is mapped from the viewport and not
    // from the editor.
    const QRect caret = m_owner->cursorRect();
    // A caret of zero width is invalid to Qt but not null as long as it has a height, and it
    // passes; a rectangle with neither width nor height is refused.
    if (!caret.isValid() && caret.isNull()) return std::nullopt;
    return m_owner->viewport()->mapTo(m_owner->window(), caret.topLeft());
}

void TagEventTracker::resetHoverTagState() {
    startIndex = 0;
    token.clear();
    TagHeaper::instance().clearTagsRes();
    NoteListHelper::instance().clearTagsRes();
    // Raising the generation keeps a search still under way from refilling the list that is
    // emptied next.
    supersedeSearches();
    clearCandidates();
}

void TagEventTracker::resetTagState() {
    startIndex = 0;
    token.clear();
    TagHeaper::instance().hideEmojiToast();
    NoteListHelper::instance().hideEmojiToast();
    supersedeSearches();
    clearCandidates();
}

// Takes the current generation without raising it and appends to what the list holds, so
// populateActiveNoteList raises it and empties the list first. If a search starts at generation 3
// and the token changes to 4, its rows are dropped and `done` isn't called.
template <typename T>
void TagEventHelper<T>::blockSearch(std::function<void()> done)
    requires std::is_same_v<T, ContentBean>
{
    const int generation = m_searchGeneration;
    NoteSearch::findAsync(NoteSearch::searchText(token), m_context.get(),
                          [this, generation, done = std::move(done)](const db::Rows& rows) {
                              // A newer token started its own search: these rows are not its.
                              if (generation != m_searchGeneration) return;
                              // No match means no notification from here, but `done` still runs,
                              // so the owner learns that the search has ended.
                              if (!rows.isEmpty()) {
                                  QList<ContentBean> list = m_candidates->value();
                                  for (const db::Row& row : rows) list.append(ContentBean::fromJson(row));
                                  m_candidates->setAndNotify(list);
                              }
                              if (done) done();
                          });
}

// Touches neither the candidates nor the generation: the caller's context and callback alone
// decide what becomes of the rows.
template <typename T>
void TagEventHelper<T>::blockSearchMiniWindow(const QString& text, QObject* context, Completion<db::Rows> done) {
    NoteSearch::findAsync(NoteSearch::searchText(text), context, std::move(done));
}

template <typename T>
void TagEventHelper<T>::showTagListToast()
    requires std::is_same_v<T, TagList>
{
    const std::optional<QPoint> position = cursorPosition();
    if (!position) return;
    QPointer<QObject> alive = m_context.get();
    TagHeaper::instance().showTagListToast(
        m_owner, m_candidates, *position,
        [this, alive](const QString& name) {
            // The pop-up belongs to a shared helper and may call back after the tracker is
            // destroyed. `this` would then dangle, so `alive` is tested before any member is used.
            if (!alive) return;
            // The owner is called before the reset, while token and startIndex still describe the
            // text to be replaced.
            if (m_onPick) m_onPick(name);
            resetHoverTagState();
            PointActionTypeSend::send(PointActionType::insertTagSuccess);
        },
        [this, alive] {
            if (alive && m_onClose) m_onClose();
        });
}

template <typename T>
void TagEventHelper<T>::showNoteListToast()
    requires std::is_same_v<T, ContentBean>
{
    const std::optional<QPoint> position = cursorPosition();
    if (!position) return;
    QPointer<QObject> alive = m_context.get();
    NoteListHelper::instance().showNoteListToast(
        m_owner, m_candidates,
        [this, alive] {
            if (alive && m_onClose) m_onClose();
        },
        *position,
        [this, alive](const QString& uniqueId) {
            if (!alive) return;
            // As with tags, the pick comes before the reset that clears token and startIndex.
            if (m_onPick) m_onPick(uniqueId);
            resetHoverTagState();
            PointActionTypeSend::send(PointActionType::insertRelateSuccess);
        });
}

// Member by member rather than the whole class: clang 14 instantiates a
// whole-class instantiation's members even where their constraints fail.
template void TagEventHelper<ContentBean>::blockSearch(std::function<void()>);
// This method has no constraint, so both types get it. Another candidate type needs its own lines
// here, or its calls won't link.
template void TagEventHelper<TagList>::blockSearchMiniWindow(const QString&, QObject*, Completion<db::Rows>);
template void TagEventHelper<ContentBean>::blockSearchMiniWindow(const QString&, QObject*, Completion<db::Rows>);
template void TagEventHelper<TagList>::showTagListToast();
template void TagEventHelper<ContentBean>::showNoteListToast();
