/*
 * Holds the composer bar's logic without its widgets. The constructor makes the text controller
 * over a draft or plain document and reads the stored height and tip flag; attachEditor() then
 * adds the tag and note tracking, which needs the view's editor. Inserted text flows from the text
 * controller's callbacks to the typing handler, and an Enter that picks no tag ends in sendData(),
 * as the send button does. Without a composer controller nothing is sent and no typing is tracked.
 */
#include "pages/content/widget/content_bottom/content_bottom_state.h"

#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "point/send_point_manager.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/quill_screen/cache_document.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

namespace {
const QString kSpace = QStringLiteral(" ");
}  // namespace

ContentBottomState::ContentBottomState(ContentBottomController* bottom, QObject* parent)
    : ContentBottomState(bottom, parent, Options{}) {}

ContentBottomState::ContentBottomState(ContentBottomController* bottom, QObject* parent, Options options)
    : QObject(parent), m_bottom(bottom ? bottom : ServiceRegistry::find<ContentBottomController>()),
      m_options(options) {
    initPage();
    // The clamp also covers a stored value outside 240 to 400; with nothing stored the bar starts
    // at 240.
    m_height = clampHeight(AppStorageUtil::getDouble(kHeightKey, kMinHeight));
    m_showTip = AppStorageUtil::getBool(kTipKey, true);
}

ContentBottomState::~ContentBottomState() = default;

void ContentBottomState::initPage() {
    // The stored draft comes back into the editor.
    QTextDocument* document = m_options.keepsDraft ? new CacheDocument(true) : new DeltaDocument;
    m_controller = new CustomQuillController(document, this);
    document->setParent(m_controller);
    m_controller->onEnterPressed = [this] { handleEnterPressed(); };
    m_controller->isTagPopupOpen = [] { return TagHeaper::instance().isOpen(); };
    if (m_bottom) m_bottom->setQuillController(m_controller);
}

void ContentBottomState::attachEditor(MyQuillEditor* editor) {
    m_editor = editor;
    if (!m_bottom) return;
    m_typing = new TypedCharacterHandler(
        m_controller, editor, &m_bottom->tagCandidates, &m_bottom->noteCandidates, [this] { return userTags(); },
        [this] { focusEditor(); }, m_options.rules, this);
    m_controller->onTextInserted = [this](const QString& text, int index) {
        if (m_typing) m_typing->onTextInserted(text, index);
    };
    // Without a paste handler pasted text goes in plain through the replace,
    // and so past the typed-character rules.
    if (!m_options.pastesWithTags) return;
    m_controller->onPasteText = [this](const QString& text) {
        if (m_typing) m_typing->onPasteText(text);
    };
}

void ContentBottomState::focusEditor() {
    if (m_editor) m_editor->setFocus(Qt::OtherFocusReason);
}

// ---- sending ------------------------------------------------------------------------------

void ContentBottomState::sendData() {
    if (!m_bottom || !m_controller) return;
    m_bottom->mainContent = m_controller->toDelta();
    m_bottom->mainContentStr = m_controller->plainText();
    // A false result covers a failed store and an empty note alike. A typed "abc" that fails
    // stays, and sent() is not emitted; a blank editor with an empty strip goes on to the reset.
    const bool made = m_bottom->recordMessage();
    // What did not become a note (its store failed) stays in the editor, and
    // so in the draft, for another try.
    if (!made && !nothingToSend()) return;
    // Otherwise the editor is fresh; in the tag view it holds the selected tag again.
    m_bottom->setTagIntoInputByTagList();
    Q_EMIT sent();
}

bool ContentBottomState::nothingToSend() const {
    const ContentController* page = m_bottom ? m_bottom->mainVM() : nullptr;
    const bool stripEmpty = !page || page->pickedImages.value().isEmpty();
    // Text of blanks alone counts as empty, but one waiting picture is enough to count as
    // something.
    return stripEmpty && m_controller->plainText().trimmed().isEmpty();
}

void ContentBottomState::handleEnterPressed() {
    // The candidate comes first: when it takes the Enter, nothing is sent. Otherwise the tracker's
    // hover state is reset before the send.
    if (m_typing && m_typing->setTagInContent()) return;
    if (tagHelper()) tagHelper()->resetHoverTagState();
    sendData();
}

QList<TagList> ContentBottomState::userTags() const {
    ContentController* page = m_bottom ? m_bottom->mainVM() : nullptr;
    return page ? page->tagList.value() : QList<TagList>();
}

// ---- buttons ------------------------------------------------------------------------------

void ContentBottomState::insertMarker(QChar marker) {
    if (!m_controller) return;
    const QuillSelection selection = m_controller->selection();
    if (selection.isCollapsed()) {
        const int caret = selection.extent;
        // Two separate inserts, so the marker arrives alone like a typed character. With the caret
        // at 5 the blank goes to 5, the marker to 6, and the caret ends at 7.
        m_controller->replaceText(caret, 0, kSpace, QuillSelection{caret + 1, caret + 1});
        m_controller->replaceText(caret + 1, 0, QString(marker), QuillSelection{caret + 2, caret + 2});
    }
    focusEditor();
}

void ContentBottomState::insertEmoji(const QString& emoji) {
    if (!m_controller || emoji.isEmpty()) return;
    const QuillSelection selection = m_controller->selection();
    // A selected range is replaced. The size counts UTF-16 units, so an emoji made of one
    // surrogate pair, picked at 3, leaves the caret at 5, behind both halves.
    const int behind = selection.start() + int(emoji.size());
    m_controller->replaceText(selection.start(), selection.end() - selection.start(), emoji,
                              QuillSelection{behind, behind});
    if (m_options.reportsEmoji) PointActionTypeSend::send(PointActionType::insertEmoji);
    focusEditor();
}

// ---- height, tip, strip -------------------------------------------------------------------

double ContentBottomState::clampHeight(double height) { return qBound(kMinHeight, height, kMaxHeight); }

double ContentBottomState::dragHeight(double dy) {
    // Up is negative, so it adds: 390 with dy -20 gives 410, held at 400. At a limit the height
    // stays the same and no signal goes out.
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
    // The dialog is asked for at any tap, the rest runs once. The flag is cleared before the
    // signal, so a listener that asks showExtractTip() gets false.
    if (!m_showTip) return;
    m_showTip = false;
    AppStorageUtil::put(kTipKey, false);
    Q_EMIT extractTipChanged(false);
}

void ContentBottomState::removeStripEntry(int index) {
    if (!m_bottom) return;
    if (m_bottom->isVideoSelected()) m_bottom->setVideoSelected(false);
    ContentController* page = m_bottom->mainVM();
    if (!page) return;
    QStringList strip = page->pickedImages.value();
    if (index < 0 || index >= strip.size()) return;
    strip.removeAt(index);
    // Setting a changed copy tells the listeners, and the strip is rebuilt with new indexes.
    page->pickedImages.set(strip);
}
