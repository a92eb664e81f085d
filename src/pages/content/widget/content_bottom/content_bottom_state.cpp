#include "pages/content/widget/content_bottom/content_bottom_state.h"

#include "pages/content/content_controller.h"
#include "pages/content/widget/content_bottom/content_bottom_controller.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"
#include "utils/point/send_point_manager.h"
#include "utils/service_registry.h"
#include "widget/quill_screen/cache_document.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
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

ContentBottomState::ContentBottomState(ContentBottomController* bottom, QObject* parent)
    : QObject(parent), m_bottom(bottom ? bottom : ServiceRegistry::find<ContentBottomController>()) {
    initPage();
    m_height = clampHeight(AppStorageUtil::getDouble(kHeightKey, kMinHeight));
    m_showTip = AppStorageUtil::getBool(kTipKey, true);
}

ContentBottomState::~ContentBottomState() = default;

void ContentBottomState::initPage() {
    // The stored draft comes back into the editor.
    auto* document = new CacheDocument(true);
    m_controller = new CustomQuillController(document, this);
    document->setParent(m_controller);
    m_controller->onEnterPressed = [this] { handleEnterPressed(); };
    m_controller->isTagPopupOpen = [] { return TagHeaper::instance().isOpen(); };
    m_controller->onTextInserted = [this](const QString& text, int index) { onTextInserted(text, index); };
    m_controller->onPasteText = [this](const QString& text) { onPasteText(text); };
    if (m_bottom) m_bottom->setQuillController(m_controller);
}

void ContentBottomState::attachEditor(MyQuillEditor* editor) {
    m_editor = editor;
    Observable<QList<TagList>>* tags = m_bottom ? &m_bottom->tagCandidates : nullptr;
    Observable<QList<ContentBean>>* notes = m_bottom ? &m_bottom->noteCandidates : nullptr;
    if (!tags || !notes) return;
    m_tagHelper = std::make_unique<TagTracker>(
        m_controller, editor, tags,
        [this](const QString& name) {
            QScopedValueRollback picking(m_picking, true);
            QuillHelper::insertTag(*m_controller, name, m_tagHelper->startIndex, int(m_tagHelper->token.size()));
            focusEditor();
        },
        [this] {
            m_tagHelper->startIndex = 0;
            m_tagHelper->token.clear();
            m_tagHelper->candidates()->setAndNotify({});
        });
    m_noteHelper = std::make_unique<NoteTracker>(
        m_controller, editor, notes,
        [this](const QString& uniqueId) {
            QScopedValueRollback picking(m_picking, true);
            QuillHelper::insertMention(*m_controller, uniqueId, m_noteHelper->startIndex, m_noteHelper->token);
            focusEditor();
        },
        [this] {
            m_noteHelper->startIndex = 0;
            m_noteHelper->token.clear();
            m_noteHelper->candidates()->setAndNotify({});
        });
}

void ContentBottomState::focusEditor() {
    if (m_editor) m_editor->setFocus(Qt::OtherFocusReason);
}

// ---- sending ------------------------------------------------------------------------------

void ContentBottomState::sendData() {
    if (!m_bottom || !m_controller) return;
    m_bottom->mainContent = m_controller->toDelta();
    m_bottom->mainContentStr = m_controller->plainText();
    m_bottom->recordMessage();
    // The editor is fresh whether or not a note was made; in the tag view it
    // holds the selected tag again.
    m_bottom->setTagIntoInputByTagList();
}

void ContentBottomState::handleEnterPressed() {
    if (setTagInContent()) return;
    if (m_tagHelper) m_tagHelper->resetHoverTagState();
    sendData();
}

bool ContentBottomState::setTagInContent() {
    try {
        if (!m_tagHelper || !m_bottom || !TagHeaper::instance().isOpen()) return false;
        const QList<TagList> candidates = m_bottom->tagCandidates.value();
        if (candidates.isEmpty()) return false;
        QScopedValueRollback picking(m_picking, true);
        QuillHelper::insertTag(*m_controller, candidates.first().name, m_tagHelper->startIndex,
                               int(m_tagHelper->token.size()));
        focusEditor();
        m_tagHelper->resetHoverTagState();
        return true;
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("setTagInContent =======> ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QList<TagList> ContentBottomState::userTags() const {
    ContentController* page = m_bottom ? m_bottom->mainVM() : nullptr;
    return page ? page->tagList.value() : QList<TagList>();
}

void ContentBottomState::filterActiveTagList() {
    if (!m_tagHelper) return;
    const QString typed = QString(m_tagHelper->token).remove(QLatin1Char('#')).trimmed();
    QList<TagList> matching;
    for (const TagList& tag : userTags())
        if (tag.name.contains(typed, Qt::CaseSensitive)) matching.append(tag);
    m_tagHelper->candidates()->setAndNotify(matching);
}

// ---- typed characters ---------------------------------------------------------------------

bool ContentBottomState::tokenOpen() const {
    return !m_tagHelper->token.isEmpty() || !m_noteHelper->token.isEmpty();
}

void ContentBottomState::onTextInserted(const QString& text, int index) {
    if (m_picking || !m_tagHelper || !m_noteHelper) return;
    // The token runs through the last inserted character; after a deletion
    // (an empty text) through the character before it, so it shrinks.
    const int end = index + int(text.size()) - 1;
    try {
        const bool atMode = (text == kAt || m_noteHelper->token.startsWith(kAt)) && !m_tagHelper->token.startsWith(kHash);
        if (atMode)
            handleNoteToken(text, index, end);
        else if (!m_tagHelper->token.isEmpty())
            handleTagToken(text, index, end);
        else
            handleNoToken(text, index, end);
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("onTextInserted =======> ") + QString::fromUtf8(e.what()));
    }
}

void ContentBottomState::handleNoteToken(const QString& text, int index, int end) {
    if (text == kSpace) {
        // Both pop-ups close, but the @ token stays: the next character goes
        // on with the same search.
        m_tagHelper->resetHoverTagState();
        return;
    }
    if (!m_noteHelper->token.isEmpty()) {
        if (text == kAt && m_noteHelper->candidates()->value().isEmpty()) m_noteHelper->startIndex = index;
        m_noteHelper->updateTagString(QLatin1Char('@'), end);
        QPointer<ContentBottomState> alive = this;
        m_noteHelper->populateActiveNoteList([alive] {
            if (alive) alive->showNotes();
        });
        return;
    }
    if (text == kAt) {
        m_noteHelper->startIndex = index;
        m_noteHelper->updateTagString(QLatin1Char('@'));
        m_noteHelper->populateActiveNoteList();
        m_noteHelper->showNoteListToast();
    }
}

void ContentBottomState::showNotes() {
    if (!m_noteHelper->candidates()->value().isEmpty())
        m_noteHelper->showNoteListToast();
    else
        NoteListHelper::instance().clearTagsRes();
    if (m_noteHelper->token.isEmpty()) m_noteHelper->resetHoverTagState();
}

void ContentBottomState::handleTagToken(const QString& text, int index, int end) {
    if (text == kSpace || text == kNewline) {
        stopTagStyle(index, int(text.size()));
        m_tagHelper->resetHoverTagState();
        return;
    }
    if (text == kHash && m_tagHelper->token.contains(kHash)) {
        // A second "#" ends the tag.
        m_tagHelper->resetHoverTagState();
        return;
    }
    m_tagHelper->updateTagString(QLatin1Char('#'), end);
    const QString token = m_tagHelper->token;
    if (token.size() > 1) m_controller->formatText(m_tagHelper->startIndex, int(token.size()), kType, kTag);
    filterActiveTagList();
    if (!m_tagHelper->candidates()->value().isEmpty())
        m_tagHelper->showTagListToast();
    else
        TagHeaper::instance().clearTagsRes();
    if (token.isEmpty()) m_tagHelper->resetHoverTagState();
}

void ContentBottomState::stopTagStyle(int index, int length) {
    // Only the blank or line break that ended the tag, and what is typed
    // next at the caret, lose the mark; tags further on keep theirs.
    m_controller->formatText(index, length, kType, QJsonValue());
    m_controller->setToggledAttribute(kType, QJsonValue());
}

void ContentBottomState::handleNoToken(const QString& text, int index, int end) {
    if (text == kHash) {
        const QList<TagList> tags = userTags();
        if (tags.isEmpty()) {
            TagHeaper::instance().clearTagsRes();
            return;
        }
        m_tagHelper->startIndex = index;
        m_tagHelper->updateTagString(QLatin1Char('#'));
        m_tagHelper->populateActiveTagList(tags);
        m_tagHelper->showTagListToast();
    }
    QuillHelper::handleTagEditing(*m_controller);
    if (text == kSpace || end == -1) QuillHelper::clearTag(*m_controller);
}

void ContentBottomState::onPasteText(const QString& text) {
    if (!m_controller) return;
    if (m_tagHelper && m_noteHelper && tokenOpen())
        QuillHelper::pasteText(text, *m_controller);
    else
        QuillHelper::pasteTextWithTags(text, *m_controller);
}

// ---- buttons ------------------------------------------------------------------------------

void ContentBottomState::insertMarker(QChar marker) {
    if (!m_controller) return;
    const QuillSelection selection = m_controller->selection();
    if (selection.isCollapsed()) {
        const int caret = selection.extent;
        m_controller->replaceText(caret, 0, kSpace, QuillSelection{caret + 1, caret + 1});
        m_controller->replaceText(caret + 1, 0, QString(marker), QuillSelection{caret + 2, caret + 2});
    }
    focusEditor();
}

void ContentBottomState::insertEmoji(const QString& emoji) {
    if (!m_controller || emoji.isEmpty()) return;
    const QuillSelection selection = m_controller->selection();
    const int behind = selection.start() + int(emoji.size());
    m_controller->replaceText(selection.start(), selection.end() - selection.start(), emoji,
                              QuillSelection{behind, behind});
    PointActionTypeSend::send(PointActionType::insertEmoji);
    focusEditor();
}

// ---- height, tip, strip -------------------------------------------------------------------

double ContentBottomState::clampHeight(double height) { return qBound(kMinHeight, height, kMaxHeight); }

double ContentBottomState::dragHeight(double dy) {
    const double next = clampHeight(m_height - dy);
    if (next != m_height) {
        m_height = next;
        Q_EMIT heightChanged(m_height);
    }
    return m_height;
}

void ContentBottomState::storeHeight() const { AppStorageUtil::put(kHeightKey, m_height); }

void ContentBottomState::useLinkButton() {
    if (m_bottom) m_bottom->showLinkDialog();
    if (!m_showTip) return;
    m_showTip = false;
    AppStorageUtil::put(kTipKey, false);
    Q_EMIT extractTipChanged(false);
}

void ContentBottomState::removeStripEntry(int index) {
    if (!m_bottom) return;
    if (m_bottom->isVideoSelected) {
        m_bottom->isVideoSelected = false;
        m_bottom->videoPath.clear();
    }
    ContentController* page = m_bottom->mainVM();
    if (!page) return;
    QStringList strip = page->pickedImages.value();
    if (index < 0 || index >= strip.size()) return;
    strip.removeAt(index);
    page->pickedImages.set(strip);
    Q_EMIT m_bottom->rebuildRequested();
}
