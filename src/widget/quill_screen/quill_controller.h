#pragma once

#include "utils/delta/delta_codec.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <variant>

// What a replace puts in: a text, or Delta ops (an internal paste, an embed).
using QuillData = std::variant<QString, QJsonArray>;

// The key that produced a replace, when one did: the Enter rule reads it
// from the key event itself, never from the keyboard's state afterwards.
struct QuillKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};

// A selection in Delta offsets: base is where it started, extent where the
// caret is. Collapsed when they are equal.
struct QuillSelection {
    int base = 0;
    int extent = 0;
    int start() const { return qMin(base, extent); }
    int end() const { return qMax(base, extent); }
    bool isCollapsed() const { return base == extent; }
    bool operator==(const QuillSelection&) const = default;
};

// An editor's document and selection, without any view: every change of
// the text goes through replaceText, so a view, the helpers and the tests
// change the document the same way.
class QuillController : public QObject {
    Q_OBJECT
public:
    // Works on `document` (kept alive by its owner or given to this
    // controller as a child); a null document makes one of its own.
    explicit QuillController(QTextDocument* document = nullptr, QObject* parent = nullptr);

    QTextDocument* document() const { return m_document; }
    // Puts another document in place (a reset after a send); the old one
    // is deleted when this controller owned it.
    void setDocument(QTextDocument* document);
    const DeltaLook& look() const;

    // Replaces `length` characters at `index` by the data and puts the
    // selection where given (after the inserted data when not given). A
    // text takes the attributes of the text before it, but never a tag's
    // mark or a link past their end, and never an embed.
    virtual void replaceText(int index, int length, const QuillData& data,
                             std::optional<QuillSelection> selection = std::nullopt,
                             std::optional<QuillKey> key = std::nullopt);
    // Sets (value not null) or removes an inline attribute on [index, index + length).
    void formatText(int index, int length, const QString& key, const QJsonValue& value);
    // The same for a line attribute of every line touching the range.
    void formatLine(int index, int length, const QString& key, const QJsonValue& value);
    // Whether the caret stands at the start of a line that has the attribute.
    bool caretAtStartOfLineWith(const QString& key) const;
    // Whether the caret's line is empty and has the attribute.
    bool caretInEmptyLineWith(const QString& key) const;

    QuillSelection selection() const { return m_selection; }
    // Clamped to the document; tells the listeners unless quiet.
    void updateSelection(QuillSelection selection, bool quiet = false);
    void moveCursor(int offset) { updateSelection({offset, offset}); }

    QJsonArray toDelta() const;
    void setDelta(const QJsonArray& delta);
    // The document's plain text: embeds are U+FFFC, every line ends in "\n".
    QString plainText() const;
    int length() const;
    // The Delta of [from, to), for copying.
    QJsonArray deltaOf(int from, int to) const;

    // What the editor copied last: its plain text and its Delta.
    void rememberCopy(const QString& text, const QJsonArray& delta);
    QString lastCopyText() const { return m_copyText; }
    QJsonArray lastCopyDelta() const { return m_copyDelta; }

    // The attributes a text typed at `index` gets.
    QJsonObject insertionAttributes(int index) const;
    // An inline format chosen at a collapsed caret (a toolbar button): the
    // next text typed there gets it (a null value takes it away). Forgotten
    // once the caret moves.
    void setToggledAttribute(const QString& key, const QJsonValue& value);
    QJsonObject toggledAttributes() const { return m_toggled; }

Q_SIGNALS:
    void selectionChanged();
    void documentReplaced();

private:
    QPointer<QTextDocument> m_document;
    QuillSelection m_selection;
    QString m_copyText;
    QJsonArray m_copyDelta;
    QJsonObject m_toggled;  // key to value; null removes
};
