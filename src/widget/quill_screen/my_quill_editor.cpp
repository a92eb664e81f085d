#include "widget/quill_screen/my_quill_editor.h"

#include "widget/emoji/emoji_faces.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/editor_look.h"
#include "widget/quill_screen/mention_embed.h"
#include "widget/view_theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QUrl>

bool mainEditorFocused = false;

namespace {

// Whether a key press types its text (rather than being a shortcut or a
// control key such as Backspace): printable text, or a tab, without
// Control or Meta (AltGr, reported as Control+Alt on some systems, types).
bool typesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !altGr) return false;
    for (QChar c : text)
        if (!c.isPrint() && !c.isSurrogate() && c != QLatin1Char('\t')) return false;
    return true;
}

}  // namespace

MyQuillEditor::MyQuillEditor(CustomQuillController* controller, std::optional<bool> reportsFocus, QWidget* parent)
    : QTextEdit(parent), m_controller(controller), m_reportsFocus(reportsFocus) {
    setAcceptRichText(false);
    setPlaceholderText(kPlaceholder);
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, ViewTheme::kGrey);
    setPalette(p);
    setFrameShape(QFrame::NoFrame);
    showControllerDocument();
    connect(m_controller, &QuillController::documentReplaced, this, &MyQuillEditor::showControllerDocument);
    connect(m_controller, &QuillController::selectionChanged, this, &MyQuillEditor::onControllerSelection);
    // The controller's document goes with it (its children go after its
    // destroyed signal): the view lets go of it first.
    connect(m_controller, &QObject::destroyed, this, [this] { setDocument(new QTextDocument(this)); });
    connect(this, &QTextEdit::cursorPositionChanged, this, &MyQuillEditor::onViewSelection);
    connect(this, &QTextEdit::selectionChanged, this, &MyQuillEditor::onViewSelection);
    ViewTheme::followTextScale(this, [this] { applyScale(); });
}

void MyQuillEditor::showControllerDocument() {
    if (!m_controller) return;
    QTextDocument* doc = m_controller->document();
    if (document() != doc) setDocument(doc);
    EmbedTextObject::install(doc);
    EmojiFaces::attach(doc);
    onControllerSelection();
}

void MyQuillEditor::applyScale() {
    setFont(ViewTheme::font(EditorLook::kFontPx));
    const double scale = ViewTheme::textScale();
    if (m_scale != 0 && scale != m_scale && m_controller) DeltaCodec::restyle(*m_controller->document(), m_controller->look());
    m_scale = scale;
}

void MyQuillEditor::onControllerSelection() {
    if (!m_controller || m_syncing) return;
    const QuillSelection s = m_controller->selection();
    QTextCursor cursor = textCursor();
    if (cursor.anchor() == s.base && cursor.position() == s.extent) return;
    cursor.setPosition(s.base);
    cursor.setPosition(s.extent, QTextCursor::KeepAnchor);
    m_syncing = true;
    setTextCursor(cursor);
    m_syncing = false;
}

void MyQuillEditor::onViewSelection() {
    if (!m_controller || m_syncing) return;
    const QTextCursor cursor = textCursor();
    m_syncing = true;
    m_controller->updateSelection({cursor.anchor(), cursor.position()});
    m_syncing = false;
}

void MyQuillEditor::insertTextAtCaret(const QString& text) {
    if (!m_controller || text.isEmpty()) return;
    onViewSelection();
    const QuillSelection s = m_controller->selection();
    m_controller->replaceText(s.start(), s.end() - s.start(), text);
}

void MyQuillEditor::keyPressEvent(QKeyEvent* event) {
    if (!m_controller || isReadOnly()) return QTextEdit::keyPressEvent(event);
    if (event == QKeySequence::Paste) {
        paste();
        event->accept();
        return;
    }
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        undoRedo(event == QKeySequence::Redo);
        event->accept();
        return;
    }
    onViewSelection();
    const QuillSelection s = m_controller->selection();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_controller->replaceText(s.start(), s.end() - s.start(), QStringLiteral("\n"), std::nullopt,
                                  QuillKey{event->key(), event->modifiers()});
        ensureCursorVisible();
        event->accept();
        return;
    }
    // Backspace at the start of a list line takes the line out of the list
    // (the kept attributes and the look change together), as Enter on an
    // empty one does.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier &&
        m_controller->caretAtStartOfLineWith(QStringLiteral("list"))) {
        m_controller->formatLine(s.extent, 0, QStringLiteral("list"), QJsonValue());
        event->accept();
        return;
    }
    if (typesText(event)) {
        m_controller->replaceText(s.start(), s.end() - s.start(), event->text());
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MyQuillEditor::inputMethodEvent(QInputMethodEvent* event) {
    if (!m_controller || isReadOnly() || event->commitString().isEmpty()) return QTextEdit::inputMethodEvent(event);
    // The committed text goes through the replace step like a typed key;
    // the view keeps only the composing (pre-edit) part of the event.
    onViewSelection();
    const QuillSelection s = m_controller->selection();
    const int index = event->replacementLength() > 0 ? s.extent + event->replacementStart() : s.start();
    const int length = event->replacementLength() > 0 ? event->replacementLength() : s.end() - s.start();
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    m_controller->replaceText(index, length, event->commitString());
    QTextEdit::inputMethodEvent(&rest);
    event->accept();
}

bool MyQuillEditor::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void MyQuillEditor::insertFromMimeData(const QMimeData* source) {
    if (!m_controller || !source) return;
    // Pictures and files are pasted by the key listener around the page,
    // and markup is never read: only plain text comes in here.
    for (const QUrl& url : source->urls())
        if (url.isLocalFile()) return;
    onViewSelection();
    std::optional<QString> text;
    if (source->hasText()) {
        // Line ends of other systems become the document's one kind.
        text = source->text();
        text->replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    m_controller->pasteUsingPlainOrDelta(text);
    ensureCursorVisible();
}

QMimeData* MyQuillEditor::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    if (!m_controller) return data;
    const QTextCursor cursor = textCursor();
    const QJsonArray delta = m_controller->deltaOf(cursor.selectionStart(), cursor.selectionEnd());
    QString text;
    for (const QJsonValue& value : delta) {
        const QJsonObject op = value.toObject();
        text += Delta::isEmbed(op) ? MentionEmbedBuilder::toPlainText(Delta::embedOf(op)) : Delta::textOf(op);
    }
    m_controller->rememberCopy(text, delta);
    data->setText(text);
    return data;
}

void MyQuillEditor::undoRedo(bool redo) {
    // The caret goes where the text changed last, not where the document's
    // own bookkeeping of line formats puts it.
    std::optional<int> caret;
    const auto watch = connect(document(), &QTextDocument::contentsChange, this, [&caret](int at, int removed, int added) {
        if (removed != added) caret = at + added;
    });
    redo ? QTextEdit::redo() : QTextEdit::undo();
    disconnect(watch);
    if (caret && m_controller) m_controller->moveCursor(*caret);
}

QMenu* MyQuillEditor::createContextMenu(const QPoint& pos) {
    QMenu* menu = createStandardContextMenu(pos);
    // Same labels and states; paste, undo and redo are the editor's own,
    // then the menu goes.
    const QHash<QString, std::function<void()>> ours{
        {QStringLiteral("edit-paste"), [this] { paste(); }},
        {QStringLiteral("edit-undo"), [this] { undoRedo(false); }},
        {QStringLiteral("edit-redo"), [this] { undoRedo(true); }},
    };
    for (QAction* action : menu->actions()) {
        const auto run = ours.value(action->objectName());
        if (!run) continue;
        auto* replacement = new QAction(action->text(), menu);
        replacement->setShortcut(action->shortcut());
        replacement->setEnabled(action->isEnabled());
        connect(replacement, &QAction::triggered, this, [run, menu] {
            run();
            menu->hide();
        });
        menu->insertAction(action, replacement);
        menu->removeAction(action);
    }
    return menu;
}

void MyQuillEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void MyQuillEditor::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    reportFocus(true);
}

void MyQuillEditor::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // The editor's own context menu borrows the focus without ending the edit.
    if (event->reason() != Qt::PopupFocusReason) reportFocus(false);
}

void MyQuillEditor::reportFocus(bool focused) { mainEditorFocused = m_reportsFocus.has_value() && focused; }
