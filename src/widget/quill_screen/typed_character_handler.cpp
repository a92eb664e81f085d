/*
 * Follows the text typed into an editor as two tokens, a tag token and a note token, each held by
 * its own tracker as a start index and a string. onTextInserted is the way in: it sends each
 * insert down one branch, with an open "@" token first, then blanks, then an open "#" token, then
 * plain text. A token counts as open while its string is not empty. Picks write to the document
 * through the controller with m_picking set, so that inserts reported during a pick are dropped
 * instead of being read as typing.
 */
#include "widget/quill_screen/typed_character_handler.h"

#include "utils/log_utils.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/quill_controller.h"
#include "widget/quill_screen/quill_helper.h"

#include <QScopedValueRollback>
#include <exception>

namespace {
const QString kType = QStringLiteral("type");
const QString kTag = QStringLiteral("tag");
const QString kSpace = QStringLiteral(" ");
const QString kNewline = QStringLiteral("\n");
const QString kHash = QStringLiteral("#");
const QString kAt = QStringLiteral("@");
}  // namespace

TypedCharacterHandler::TypedCharacterHandler(QuillController* controller, QTextEdit* editor,
                                             Observable<QList<TagList>>* tagCandidates,
                                             Observable<QList<ContentBean>>* noteCandidates,
                                             std::function<QList<TagList>()> tags, std::function<void()> focus,
                                             Rules rules, QObject* parent)
    : QObject(parent), m_controller(controller), m_tags(std::move(tags)), m_focus(std::move(focus)), m_rules(rules) {
    // The callbacks look m_tagHelper up when they run, since it is still null until make_unique
    // has returned. The tracker must therefore not call them while it is being built.
    m_tagHelper = std::make_unique<TagTracker>(
        controller, editor, tagCandidates, [this](const QString& name) { pickTag(name); },
        [this] {
            // Clearing the token is what ends the tag state, as the branches test the token and
            // never startIndex.
            m_tagHelper->startIndex = 0;
            m_tagHelper->token.clear();
            m_tagHelper->candidates()->setAndNotify({});
        });
    m_noteHelper = std::make_unique<NoteTracker>(
        controller, editor, noteCandidates,
        [this](const QString& uniqueId) {
            if (!m_controller) return;
            // The rollback also happens when a call below throws; a flag left set would make
            // onTextInserted ignore typing from then on.
            QScopedValueRollback picking(m_picking, true);
            QuillHelper::insertMention(*m_controller, uniqueId, m_noteHelper->startIndex, m_noteHelper->token);
            if (m_focus) m_focus();
        },
        [this] {
            m_noteHelper->startIndex = 0;
            m_noteHelper->token.clear();
            m_noteHelper->candidates()->setAndNotify({});
        });
}

TypedCharacterHandler::~TypedCharacterHandler() = default;

bool TypedCharacterHandler::tokenOpen() const { return !m_tagHelper->token.isEmpty() || !m_noteHelper->token.isEmpty(); }

// Serves both the pop-up's callback and setTagInContent, and relies on startIndex and token still
// describing the text to be replaced.
void TypedCharacterHandler::pickTag(const QString& name) {
    if (!m_controller) return;
    QScopedValueRollback picking(m_picking, true);
    const int start = m_tagHelper->startIndex;
    const int length = int(m_tagHelper->token.size());
    if (m_rules.tagPickMarks) {
        QuillHelper::insertTag(*m_controller, name, start, length);
    } else {
        // The 2 stands for the "#" and the blank around the name. With "#wo" typed at 5 and "work"
        // picked, 3 characters at 5 become "#work " and the caret goes to 5 + 4 + 2 = 11, just
        // behind the blank.
        const int behind = start + int(name.size()) + 2;
        m_controller->replaceText(start, length, kHash + name + kSpace, QuillSelection{behind, behind});
    }
    if (m_focus) m_focus();
}

bool TypedCharacterHandler::setTagInContent() {
    try {
        if (!m_controller || !TagHeaper::instance().isOpen()) return false;
        // A copy of the list, so the name handed to pickTag stays valid even if the candidates are
        // replaced during the pick.
        const QList<TagList> candidates = m_tagHelper->candidates()->value();
        if (candidates.isEmpty()) return false;
        pickTag(candidates.first().name);
        // The reset has to follow the pick, which reads startIndex and token from the tracker.
        m_tagHelper->resetHoverTagState();
        return true;
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("setTagInContent =======> ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TypedCharacterHandler::filterActiveTagList() {
    // For a bare "#" nothing is left to search for, and as every string contains the empty one,
    // all tags match. "#wo" keeps "work" and "two" but not "World", because case counts.
    const QString typed = QString(m_tagHelper->token).remove(QLatin1Char('#')).trimmed();
    QList<TagList> matching;
    for (const TagList& tag : m_tags ? m_tags() : QList<TagList>())
        if (tag.name.contains(typed, Qt::CaseSensitive)) matching.append(tag);
    m_tagHelper->candidates()->setAndNotify(matching);
}

void TypedCharacterHandler::onPasteText(const QString& text) {
    if (!m_controller) return;
    if (tokenOpen())
        QuillHelper::pasteText(text, *m_controller);
    else
        QuillHelper::pasteTextWithTags(text, *m_controller);
}

// ---- typed characters ---------------------------------------------------------------------

void TypedCharacterHandler::onTextInserted(const QString& text, int index) {
    // The end computed below is inclusive: "ab" inserted at 7 gives 8, a deletion at 7 gives 6,
    // and a deletion at 0 gives -1.
    if (m_picking || !m_controller) return;
    // The token runs through the last inserted character; after a deletion
    // (an empty text) through the character before it, so it shrinks.
    const int end = index + int(text.size()) - 1;
    try {
        // The token that was opened first wins: an "@" typed inside a "#" token is part of the
        // tag, and a "#" typed inside an "@" token is part of the note search.
        const bool atMode = (text == kAt || m_noteHelper->token.startsWith(kAt)) && !m_tagHelper->token.startsWith(kHash);
        if (atMode)
            handleNoteToken(text, index, end);
        else if (handleBlank(text, index))
            return;
        else if (!m_tagHelper->token.isEmpty())
            handleTagToken(text, end);
        else
            handleNoToken(text, index, end);
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("onTextInserted =======> ") + QString::fromUtf8(e.what()));
    }
}

void TypedCharacterHandler::handleNoteToken(const QString& text, int index, int end) {
    if (text == kSpace && m_rules.atBlankEndsTagOnly) {
        // Both pop-ups close, but the @ token stays: the next character goes
        // on with the same search.
        m_tagHelper->resetHoverTagState();
        return;
    }
    if (!m_noteHelper->token.isEmpty()) {
        // A second "@" takes over as the start only when the running search offers nothing; while
        // there are candidates it is searched for as one more character.
        if (text == kAt && m_noteHelper->candidates()->value().isEmpty()) m_noteHelper->startIndex = index;
        m_noteHelper->updateTagString(QLatin1Char('@'), end);
        // The QPointer turns null when the handler is deleted, so a search that ends after that
        // touches nothing.
        QPointer<TypedCharacterHandler> alive = this;
        m_noteHelper->populateActiveNoteList([alive] {
            if (alive) alive->showNotes();
        });
        return;
    }
    if (text == kAt) {
        m_noteHelper->startIndex = index;
        m_noteHelper->updateTagString(QLatin1Char('@'));
        // On the opening "@" the pop-up is shown without a callback; for later characters
        // showNotes decides once the search has reported back.
        m_noteHelper->populateActiveNoteList();
        m_noteHelper->showNoteListToast();
    }
}

// Looks at the token as it is when the search ends, not when it began, so a token emptied in the
// meantime still leads to the reset.
void TypedCharacterHandler::showNotes() {
    if (!m_noteHelper->candidates()->value().isEmpty())
        m_noteHelper->showNoteListToast();
    else
        NoteListHelper::instance().clearTagsRes();
    if (m_noteHelper->token.isEmpty()) m_noteHelper->resetHoverTagState();
}

// Returns true when the insert is used up and onTextInserted must stop. The text has to be exactly
// one blank or line break; a longer insert that merely contains one is passed on. Under
// stopsOpenTag a blank with no tag open is passed on too, and so reaches the repair in
// handleNoToken.
bool TypedCharacterHandler::handleBlank(const QString& text, int index) {
    const bool blankOrBreak = text == kSpace || text == kNewline;
    switch (m_rules.blank) {
    case BlankRule::stopsOpenTag:
        if (!blankOrBreak || m_tagHelper->token.isEmpty()) return false;
        stopTagStyle(index, int(text.size()));
        break;
    case BlankRule::stopsAnyTag:
        if (!blankOrBreak) return false;
        stopTagStyle(index, int(text.size()));
        break;
    case BlankRule::resetsOnly:
        if (text != kSpace) return false;
        break;
    }
    m_tagHelper->resetHoverTagState();
    return true;
}

void TypedCharacterHandler::stopTagStyle(int index, int length) {
    // Only the blank or line break that ended the tag, and what is typed
    // next at the caret, lose the mark; tags further on keep theirs.
    m_controller->formatText(index, length, kType, QJsonValue());
    m_controller->setToggledAttribute(kType, QJsonValue());
}

void TypedCharacterHandler::handleTagToken(const QString& text, int end) {
    // Returns before the token is updated, so this "#" neither joins the old token nor starts a
    // new one.
    if (text == kHash && m_tagHelper->token.contains(kHash)) {
        // A second "#" ends the tag.
        m_tagHelper->resetHoverTagState();
        return;
    }
    m_tagHelper->updateTagString(QLatin1Char('#'), end);
    const QString token = m_tagHelper->token;
    // A lone "#" stays unmarked. From the second character on the whole token is marked again from
    // its start, so "#wo" at 5 formats 3 characters from 5.
    if (token.size() > 1) m_controller->formatText(m_tagHelper->startIndex, int(token.size()), kType, kTag);
    // Must come after updateTagString, since the filter reads the tracker's token.
    filterActiveTagList();
    if (!m_tagHelper->candidates()->value().isEmpty())
        m_tagHelper->showTagListToast();
    else
        TagHeaper::instance().clearTagsRes();
    if (!token.isEmpty()) return;
    if (m_rules.emptyTagTokenHides)
        m_tagHelper->resetTagState();
    else
        m_tagHelper->resetHoverTagState();
}

void TypedCharacterHandler::handleNoToken(const QString& text, int index, int end) {
    if (text == kHash) {
        const QList<TagList> tags = m_tags ? m_tags() : QList<TagList>();
        // Without tags no token is opened, so the characters after this "#" are treated as plain
        // text. The return also skips the repair below.
        if (tags.isEmpty()) {
            m_tagHelper->candidates()->setAndNotify({});
            TagHeaper::instance().clearTagsRes();
            return;
        }
        m_tagHelper->startIndex = index;
        m_tagHelper->updateTagString(QLatin1Char('#'));
        m_tagHelper->populateActiveTagList(tags);
        m_tagHelper->showTagListToast();
    }
    // Reached after a "#" has opened a token as well, not only for plain text.
    if (m_rules.repair == RepairRule::none) return;
    QuillHelper::handleTagEditing(*m_controller);
    // An end of -1 comes from a deletion at the very start of the text: 0 + 0 - 1.
    if (m_rules.repair == RepairRule::repairAndClear && (text == kSpace || end == -1))
        QuillHelper::clearTag(*m_controller);
}
