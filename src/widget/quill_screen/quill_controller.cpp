/*
 * Holds a document and a selection and edits them through DeltaCodec with the shared EditorLook.
 * replaceText works out which marks new text inherits, lays the toggled ones over them, edits the
 * document and then moves the selection. Any real change of the selection drops the toggled marks
 * and, unless quiet, signals the listeners.
 */
#include "widget/quill_screen/quill_controller.h"

#include "widget/quill_screen/editor_look.h"

#include <QTextBlock>
#include "widget/quill_screen/mention_embed.h"

namespace {
// Marks that belong to a word and end with it: typing behind a tag or a
// link is plain text, typing inside one continues it.
const QStringList kWordMarks{QStringLiteral("type"), QStringLiteral("link")};
}  // namespace

QuillController::QuillController(QTextDocument* document, QObject* parent) : QObject(parent) {
    // A document made here is this controller's child, and setDocument reads that parentage as
    // ownership.
    setDocument(document ? document : new DeltaDocument(this));
}

void QuillController::setDocument(QTextDocument* document) {
    if (m_document == document) return;
    // deleteLater keeps the old document alive while the listeners of the signals below let go of
    // it.
    if (m_document && m_document->parent() == this) m_document->deleteLater();
    m_document = document;
    m_document->setUndoRedoEnabled(true);
    m_selection = {};
    m_toggled = {};
    Q_EMIT documentReplaced();
    Q_EMIT selectionChanged();
}

const DeltaLook& QuillController::look() const { return EditorLook::instance(); }

QJsonObject QuillController::insertionAttributes(int index) const {
    const QTextDocument& doc = *m_document;
    const auto isLineEnd = [&doc](int at) { return doc.characterAt(at) == QChar::ParagraphSeparator; };
    // Text at the start of a line, right behind an embed or at the document's end inherits
    // nothing.
    if (index <= 0 || index >= length() || isLineEnd(index - 1) || DeltaCodec::embedAt(doc, index - 1)) return {};
    QJsonObject attributes = DeltaCodec::inlineAttributesAt(doc, index - 1);
    const QJsonObject after = !isLineEnd(index) && !DeltaCodec::embedAt(doc, index)
                                  ? DeltaCodec::inlineAttributesAt(doc, index)
                                  : QJsonObject();
    // A word mark stays only when the next character carries the same value. In a link "abc"
    // starting at 0, typing at 1 or 2 continues the link, while typing at 3 drops it; bold would
    // carry on.
    for (const QString& mark : kWordMarks)
        if (attributes.contains(mark) && after.value(mark) != attributes.value(mark)) attributes.remove(mark);
    return attributes;
}

void QuillController::replaceText(int index, int length, const QuillData& data, std::optional<QuillSelection> selection,
                                  std::optional<QuillKey>) {
    const int total = this->length() - 1;  // the final line end stays
    // The index is clamped first because the length's limit depends on it. For "abc" the total is
    // 3, so index 2 with length 9 becomes index 2 with length 1.
    index = qBound(0, index, total);
    length = qBound(0, length, total - index);
    QTextCursor cursor(m_document);
    // The edit block makes the removal and the insertion a single undo step.
    cursor.beginEditBlock();
    cursor.setPosition(index);
    cursor.setPosition(index + length, QTextCursor::KeepAnchor);
    int inserted = 0;
    if (const QString* text = std::get_if<QString>(&data)) {
        // Read before the removal: replacing "bc" in a link "abc" still finds "b" behind the caret
        // position and keeps the link.
        QJsonObject attributes = insertionAttributes(index);
        for (auto it = m_toggled.constBegin(); it != m_toggled.constEnd(); ++it) {
            if (it.value().isNull()) attributes.remove(it.key());
            else attributes.insert(it.key(), it.value());
        }
        // Cleared here because updateSelection returns early, without clearing, when the selection
        // ends up unchanged.
        m_toggled = {};
        cursor.removeSelectedText();
        inserted = DeltaCodec::insertText(cursor, *text, attributes, look());
    } else {
        inserted = DeltaCodec::insert(cursor, std::get<QJsonArray>(data), look());
    }
    cursor.endEditBlock();
    // Must follow the edit, since the selection is clamped to the document's new length.
    updateSelection(selection.value_or(QuillSelection{index + inserted, index + inserted}));
}

void QuillController::formatText(int index, int length, const QString& key, const QJsonValue& value) {
    DeltaCodec::formatText(*m_document, index, index + length, key, value, look());
}

void QuillController::setToggledAttribute(const QString& key, const QJsonValue& value) {
    // Inserting an undefined value into a QJsonObject removes the key, which would lose the
    // request to take the mark away, so null is stored.
    m_toggled.insert(key, value.isUndefined() ? QJsonValue() : value);
}

void QuillController::formatLine(int index, int length, const QString& key, const QJsonValue& value) {
    DeltaCodec::formatLine(*m_document, index, index + length, key, value, look());
}

bool QuillController::caretAtStartOfLineWith(const QString& key) const {
    if (!m_selection.isCollapsed()) return false;
    const QTextBlock block = m_document->findBlock(m_selection.extent);
    return block.position() == m_selection.extent && DeltaCodec::lineAttributesOf(block).contains(key);
}

bool QuillController::caretInEmptyLineWith(const QString& key) const {
    if (!m_selection.isCollapsed()) return false;
    const QTextBlock block = m_document->findBlock(m_selection.extent);
    // A block's length counts its paragraph separator, so an empty line has length 1.
    return block.length() == 1 && DeltaCodec::lineAttributesOf(block).contains(key);
}

void QuillController::updateSelection(QuillSelection selection, bool quiet) {
    const int last = length() - 1;
    selection.base = qBound(0, selection.base, last);
    selection.extent = qBound(0, selection.extent, last);
    // Compared after clamping, so a move past the end from the last position counts as no change
    // and keeps the toggled marks.
    if (selection == m_selection) return;
    m_selection = selection;
    m_toggled = {};
    if (!quiet) Q_EMIT selectionChanged();
}

QJsonArray QuillController::toDelta() const { return DeltaCodec::read(*m_document); }

void QuillController::setDelta(const QJsonArray& delta) {
    DeltaCodec::write(*m_document, delta, look());
    // Offsets into the old content mean nothing in the new one, so the caret returns to the start.
    updateSelection({0, 0});
}

QString QuillController::plainText() const { return DeltaCodec::plainText(*m_document); }
int QuillController::length() const { return DeltaCodec::length(*m_document); }
QJsonArray QuillController::deltaOf(int from, int to) const { return DeltaCodec::read(*m_document, from, to); }

void QuillController::rememberCopy(const QString& text, const QJsonArray& delta) {
    m_copyText = text;
    m_copyDelta = delta;
}
