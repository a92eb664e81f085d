/*
 * Converts between Delta ops and a QTextDocument, storing attributes as JSON properties on the
 * formats and deriving the visible formatting from them through a DeltaLook. write() and
 * insertText() both go through insert(), which places texts and embeds and has breakLine() split
 * lines. Wherever a line's attributes change, the order is the same: setLine() stores them,
 * restyleChars() redraws the characters from them, and relist() regroups the lists last. read()
 * goes the other way and hands what it finds to a Delta::Joiner.
 */
#include "utils/delta/delta_codec.h"

#include <QTextList>

namespace {

const QChar kEmbedChar = QChar::ObjectReplacementCharacter;

QJsonObject inlineOf(const QTextCharFormat& f) {
    return Delta::parseMap(f.stringProperty(DeltaProperty::inlineAttributes));
}

bool isEmbedFormat(const QTextCharFormat& f) {
    return f.objectType() == kEmbedObjectType && f.hasProperty(DeltaProperty::embed);
}

// The Delta's line attributes of a block and its look, with the kept
// attributes themselves. List membership is left to relist().
void setLine(const QTextBlock& block, const QJsonObject& attributes, const DeltaLook& look) {
    QTextBlockFormat f = look.blockFormat(attributes);
    if (!attributes.isEmpty()) f.setProperty(DeltaProperty::lineAttributes, Delta::compact(attributes));
    // A new block format would also drop the block out of its list.
    if (QTextList* list = block.textList()) f.setObjectIndex(list->objectIndex());
    // Unchanged lines are left alone: a change would also be an undo step.
    if (block.blockFormat() == f) return;
    QTextCursor cursor(block);
    cursor.setBlockFormat(f);
}

// The characters of a block drawn anew from their kept attributes (a line
// attribute such as a header changes how its characters look).
void restyleChars(const QTextBlock& block, const DeltaLook& look) {
    // The attributes are read back from the block, so setLine() must have stored the new ones
    // before this runs.
    const QJsonObject line = DeltaCodec::lineAttributesOf(block);
    QList<DeltaCodec::FormatChange> changes;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat now = fragment.charFormat();
        std::optional<QJsonObject> embed;
        if (isEmbedFormat(now)) embed = Delta::parseMap(now.stringProperty(DeltaProperty::embed));
        const QTextCharFormat wanted = DeltaCodec::charFormat(inlineOf(now), line, embed, look);
        // Fragments that already look right are left out. The collected positions stay true while
        // the changes are applied, since a format change moves no text.
        if (wanted != now) changes.append({fragment.position(), fragment.position() + fragment.length(), wanted});
    }
    // A QTextBlock gives out its document only as const; the callers here all edit a document they
    // hold as mutable.
    DeltaCodec::applyFormats(*const_cast<QTextDocument*>(block.document()), changes);
}

QString listKindOf(const QTextList* list) {
    return list ? list->format().stringProperty(DeltaProperty::listKind) : QString();
}

// Lines of one "list" value next to each other form one QTextList, and no
// other line is in a list: numbering restarts after any other line, as the
// Delta means it.
void relist(QTextDocument& doc, const DeltaLook& look) {
    QTextList* run = nullptr;
    QString runKind;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QJsonObject attributes = DeltaCodec::lineAttributesOf(block);
        std::optional<QTextListFormat> wanted = look.listFormat(attributes);
        const QString kind = attributes.value(QStringLiteral("list")).toString();
        QTextList* current = block.textList();
        if (!wanted) {
            if (current) {
                current->remove(block);
                setLine(block, attributes, look);  // remove() moves the list's indent onto the block
            }
            // Forgetting the run is what restarts the numbering: an ordered line, a plain line and
            // another ordered line end up as two lists.
            run = nullptr;
            continue;
        }
        if (run && runKind == kind) {
            if (current != run) {
                if (current) current->remove(block);
                run->add(block);
            }
            continue;
        }
        runKind = kind;
        // An existing list is taken over only by the line that is its first item. If a plain line
        // has cut a list in two, the first line of the lower half is not item 0, so it leaves the
        // old list and starts a new one, which the lines after it then join.
        if (current && listKindOf(current) == kind && current->item(0) == block) {
            run = current;
            continue;
        }
        if (current) current->remove(block);
        // The kind is kept on the list itself, so that a later relist() can tell whether the list
        // still fits its first line.
        wanted->setProperty(DeltaProperty::listKind, kind);
        run = QTextCursor(block).createList(*wanted);
    }
}

// A line end inside the document: the line it ends takes `attributes`, the
// new line behind it keeps what the line had.
void breakLine(QTextCursor& cursor, const QJsonObject& attributes, const DeltaLook& look) {
    // With "helloworld" as a header line and the cursor after "hello", a "\n" without attributes
    // makes "hello" a plain line while "world" stays a header. The old attributes must therefore
    // be read before the split, and only the upper half needs its characters redrawn.
    const QTextBlock before = cursor.block();
    const QJsonObject kept = DeltaCodec::lineAttributesOf(before);
    QTextBlockFormat plain = look.blockFormat(kept);
    if (!kept.isEmpty()) plain.setProperty(DeltaProperty::lineAttributes, Delta::compact(kept));
    cursor.insertBlock(plain, QTextCharFormat());
    setLine(before, attributes, look);
    restyleChars(before, look);
}

}  // namespace

QTextCharFormat DeltaLook::charFormat(const QJsonObject&, const QJsonObject&) const { return QTextCharFormat(); }
QTextBlockFormat DeltaLook::blockFormat(const QJsonObject&) const { return QTextBlockFormat(); }
// Under this base look relist() takes lines out of their lists, yet their "list" attribute stays
// kept on the block.
std::optional<QTextListFormat> DeltaLook::listFormat(const QJsonObject&) const { return std::nullopt; }

void DeltaWriter::text(const QString& text, const QTextCharFormat& format) {
    // Splitting a text at its line ends yields empty pieces, for example behind a trailing "\n";
    // they are skipped here.
    if (!text.isEmpty()) m_cursor.insertText(text, format);
}

void DeltaWriter::lineBreak(const QTextBlockFormat& block, const QTextCharFormat& format) {
    m_cursor.insertBlock(block, format);
}

void DeltaWriter::image(const QTextImageFormat& format) { m_cursor.insertImage(format); }

namespace DeltaCodec {

QTextCharFormat charFormat(const QJsonObject& attributes, const QJsonObject& lineAttributes,
                           const std::optional<QJsonObject>& embed, const DeltaLook& look) {
    // The look comes first, so that the kept properties and the embed's object type are set over
    // whatever it chose.
    QTextCharFormat f = look.charFormat(attributes, lineAttributes);
    if (!attributes.isEmpty()) f.setProperty(DeltaProperty::inlineAttributes, Delta::compact(attributes));
    if (embed) {
        f.setObjectType(kEmbedObjectType);
        f.setProperty(DeltaProperty::embed, Delta::compact(*embed));
    }
    return f;
}

int insertText(QTextCursor& cursor, const QString& text, const QJsonObject& attributes, const DeltaLook& look) {
    cursor.beginEditBlock();
    // Removing a selection can join two lines, so it happens before the line's attributes are
    // read.
    if (cursor.hasSelection()) cursor.removeSelectedText();
    // A typed line end splits the line it is in: both halves keep its
    // attributes (a list line breaks into two list lines).
    const QJsonObject line = lineAttributesOf(cursor.block());
    // Typing "a\nb" into a list line gives the ops "a", "\n" with the list's attributes, and "b".
    // Edit blocks nest, so the removal above and the insertion below undo as one step.
    QJsonArray ops;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0) ops.append(Delta::textOp(QStringLiteral("\n"), line));
        ops.append(Delta::textOp(pieces[i], attributes));
    }
    const int n = insert(cursor, ops, look);
    cursor.endEditBlock();
    return n;
}

int insert(QTextCursor& cursor, const QJsonArray& delta, const DeltaLook& look) {
    QTextDocument* doc = cursor.document();
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    const int start = cursor.position();
    bool lines = false;
    DeltaWriter writer(cursor);
    for (const QJsonValue& value : delta) {
        const QJsonObject op = value.toObject();
        const QJsonObject attributes = Delta::attributesOf(op);
        const QJsonObject line = lineAttributesOf(cursor.block());
        if (Delta::isEmbed(op)) {
            writer.text(QString(kEmbedChar), charFormat(attributes, line, Delta::embedOf(op), look));
            continue;
        }
        const QStringList pieces = Delta::textOf(op).split(QLatin1Char('\n'));
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                // One op's attributes serve both purposes: for "ab\ncd" they go on the letters as
                // inline attributes and on the first line as line attributes.
                breakLine(cursor, attributes, look);
                lines = true;
            }
            // The line is looked up again for each piece, because breakLine() has moved the cursor
            // into a new one.
            writer.text(pieces[i], charFormat(attributes, lineAttributesOf(cursor.block()), std::nullopt, look));
        }
    }
    // relist() walks the whole document, so it runs once after all ops, and only if a line was
    // split.
    if (lines) relist(*doc, look);
    cursor.endEditBlock();
    return cursor.position() - start;
}

void write(QTextDocument& doc, const QJsonArray& delta, const DeltaLook& look) {
    const bool undo = doc.isUndoRedoEnabled();
    // Turning undo off also discards the recorded steps, which would not fit the new content; the
    // caller's setting is put back at the end.
    doc.setUndoRedoEnabled(false);
    doc.clear();
    // normalized() returns at least one op, and its last one is a text ending in "\n", which
    // last() and the cut below rely on.
    QJsonArray ops = Delta::normalized(delta);
    // The document's own last line end stands for the Delta's final "\n".
    const QJsonObject last = ops.last().toObject();
    const QString lastText = Delta::textOf(last);
    // For "a\n" only "a" is inserted, and reading gives "a\n" again; without the cut the document
    // would have a second, empty line.
    ops.replace(ops.size() - 1, Delta::textOp(lastText.left(lastText.size() - 1), Delta::attributesOf(last)));
    QTextCursor cursor(&doc);
    insert(cursor, ops, look);
    // insert() never saw the final line end, so the last line gets its attributes here. Its
    // characters were written without them and are redrawn, and the lists are regrouped even if no
    // line was split.
    setLine(cursor.block(), Delta::attributesOf(last), look);
    restyleChars(cursor.block(), look);
    relist(doc, look);
    doc.setUndoRedoEnabled(undo);
}

QJsonArray read(const QTextDocument& doc, int from, int to) {
    // characterCount() includes the separator of the last block, so it equals the Delta's length
    // with its final "\n". A range that is empty or reversed after clamping gives no ops.
    const int total = doc.characterCount();
    from = qBound(0, from, total);
    to = qBound(0, to, total);
    Delta::Joiner out;
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Cuts the fragment to the range: one at 10 with length 5, read for [12, 20), gives
            // start 12 and end 15, so mid(2, 3) takes its last three characters.
            const int start = qMax(from, fragment.position());
            const int end = qMin(to, fragment.position() + fragment.length());
            if (start >= end) continue;
            const QTextCharFormat f = fragment.charFormat();
            const QJsonObject attributes = inlineOf(f);
            const QString text = fragment.text().mid(start - fragment.position(), end - start);
            if (!isEmbedFormat(f)) {
                out.text(text, attributes);
                continue;
            }
            const QJsonObject embed = Delta::parseMap(f.stringProperty(DeltaProperty::embed));
            // Neighbouring embeds with equal formats share one fragment, so it is taken apart by
            // character to give one op for each embed. Any other character that carries the
            // embed's format is read as text.
            for (QChar c : text) {
                if (c == kEmbedChar)
                    out.embed(embed, attributes);
                else
                    out.text(QString(c), attributes);
            }
        }
        // A block's length counts its line end: "abc" at position 0 has length 4 and its separator
        // at 3. Line attributes are reported on that "\n" alone, and only if the range includes
        // it.
        const int separator = block.position() + block.length() - 1;
        if (separator >= from && separator < to) out.text(QStringLiteral("\n"), lineAttributesOf(block));
    }
    return out.take();
}

QJsonArray read(const QTextDocument& doc) { return Delta::normalized(read(doc, 0, doc.characterCount())); }

QString plainText(const QTextDocument& doc) {
    QString out;
    out.reserve(doc.characterCount());
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) out += block.text() + QLatin1Char('\n');
    return out;
}

int length(const QTextDocument& doc) { return doc.characterCount(); }

QJsonObject lineAttributesOf(const QTextBlock& block) {
    return Delta::parseMap(block.blockFormat().stringProperty(DeltaProperty::lineAttributes));
}

std::optional<QTextFragment> fragmentAt(const QTextDocument& doc, int position) {
    const QTextBlock block = doc.findBlock(position);
    if (!block.isValid()) return std::nullopt;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) return fragment;
    }
    // Line ends belong to no fragment, so a position on one ends up here although its block is
    // valid.
    return std::nullopt;
}

void applyFormats(QTextDocument& doc, const QList<FormatChange>& changes) {
    QTextCursor cursor(&doc);
    for (const FormatChange& c : changes) {
        cursor.setPosition(c.start);
        cursor.setPosition(c.end, QTextCursor::KeepAnchor);
        // setCharFormat() replaces the whole format instead of merging, so the look of a removed
        // attribute does not linger.
        cursor.setCharFormat(c.format);
    }
}

QJsonObject inlineAttributesAt(const QTextDocument& doc, int position) {
    const auto fragment = fragmentAt(doc, position);
    return fragment ? inlineOf(fragment->charFormat()) : QJsonObject();
}

std::optional<QJsonObject> embedAt(const QTextDocument& doc, int position) {
    const auto fragment = fragmentAt(doc, position);
    if (!fragment || !isEmbedFormat(fragment->charFormat())) return std::nullopt;
    // The format alone does not prove an embed, as ordinary characters may carry it too; read()
    // makes the same distinction.
    if (fragment->text().at(position - fragment->position()) != kEmbedChar) return std::nullopt;
    return Delta::parseMap(fragment->charFormat().stringProperty(DeltaProperty::embed));
}

void formatText(QTextDocument& doc, int from, int to, const QString& key, const QJsonValue& value,
                const DeltaLook& look) {
    from = qMax(0, from);
    // Leaves out the document's final line end. If nothing remains, the function returns before it
    // opens an edit block.
    to = qMin(to, doc.characterCount() - 1);
    if (from >= to) return;
    QList<FormatChange> changes;
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        const QJsonObject line = lineAttributesOf(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(from, fragment.position());
            const int end = qMin(to, fragment.position() + fragment.length());
            if (start >= end) continue;
            const QTextCharFormat now = fragment.charFormat();
            QJsonObject attributes = inlineOf(now);
            // Null removes the key instead of storing a null, so the characters compare equal to
            // ones that never had it and can join with them again.
            if (value.isNull() || value.isUndefined())
                attributes.remove(key);
            else
                attributes.insert(key, value);
            // The new format replaces the old one entirely, so an embed's insert map has to be
            // carried over or the embed would be lost.
            std::optional<QJsonObject> embed;
            if (isEmbedFormat(now)) embed = Delta::parseMap(now.stringProperty(DeltaProperty::embed));
            changes.append({start, end, charFormat(attributes, line, embed, look)});
        }
    }
    QTextCursor cursor(&doc);
    // The edit block belongs to the document, not to this cursor, so the changes applyFormats()
    // makes through its own cursor all fall into one undo step.
    cursor.beginEditBlock();
    applyFormats(doc, changes);
    cursor.endEditBlock();
}

void formatLine(QTextDocument& doc, int from, int to, const QString& key, const QJsonValue& value,
                const DeltaLook& look) {
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    // Clamped to the last line end, because findBlock() gives an invalid block past it; no block
    // would equal that, and the loop would run on to the end of the document.
    const QTextBlock last = doc.findBlock(qMin(to, doc.characterCount() - 1));
    for (QTextBlock block = doc.findBlock(qMax(0, from)); block.isValid(); block = block.next()) {
        QJsonObject attributes = lineAttributesOf(block);
        if (value.isNull() || value.isUndefined())
            attributes.remove(key);
        else
            attributes.insert(key, value);
        setLine(block, attributes, look);
        restyleChars(block, look);
        if (block == last) break;
    }
    relist(doc, look);
    cursor.endEditBlock();
}

void restyle(QTextDocument& doc, const DeltaLook& look) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Each line gets its own kept attributes back, so the Delta stays the same and only the
        // formats derived from it change.
        setLine(block, lineAttributesOf(block), look);
        restyleChars(block, look);
    }
    relist(doc, look);
}

}  // namespace DeltaCodec
