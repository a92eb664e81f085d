/*
 * Cuts a note's content items into groups of lines through a chain of pure functions, each taking
 * the list the one before it returned. An item's index is stamped on first and carried through the
 * cuts, so a drawn piece can be traced back to its item. The order matters: lines are found by
 * looking at the end of an operation, which works because newlines inside one have already been
 * cut.
 */
#include "widget/build_text/text_ops.h"

#include <QJsonValue>

namespace BuildTextOps {

namespace {
const QString kList = QStringLiteral("list");
const QString kType = QStringLiteral("type");
const QChar kNewline = QLatin1Char('\n');

// The "list" value of a line's last operation, as the grouping compares it
// (absent and absent are equal).
QJsonValue listValueOf(const Line& line) {
    // Undefined is also what a missing key gives, so an empty line equals one without a list.
    if (line.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    return line.last().attributes.value(kList);
}
}  // namespace

QString TextOp::list() const {
    const QJsonValue v = attributes.value(kList);
    return v.isString() ? v.toString() : QString();
}

QString TextOp::type() const {
    const QJsonValue v = attributes.value(kType);
    return v.isString() ? v.toString() : QStringLiteral("text");
}

QList<TextOp> initializeItemList(const QList<ContentItem>& content) {
    QList<TextOp> ops;
    ops.reserve(content.size());
    for (int i = 0; i < content.size(); ++i) {
        Attributes attributes = content[i].attributes;
        const ElementType type = attributes.typeOr();
        if (type == ElementType::tag) attributes.color = QStringLiteral("#FF37A0FF");
        // A null text becomes an empty, non-null string, here and in the operation itself.
        if (type == ElementType::link) attributes.link = content[i].insert.isNull() ? QString(QLatin1String("")) : content[i].insert;
        TextOp op;
        op.insert = content[i].insert.isNull() ? QString(QLatin1String("")) : content[i].insert;
        op.attributes = attributes.toShowJson();
        // Items with empty text are kept as well, so the index always matches the position in
        // content.
        op.temporaryIndex = i;
        ops.append(std::move(op));
    }
    return ops;
}

QList<TextOp> insertPart(const TextOp& op) {
    const QString& text = op.insert;
    // Falling back to originalIndex lets an already cut piece pass through again without losing
    // its item.
    const int i = op.temporaryIndex.value_or(op.originalIndex.value_or(-1));
    const qsizetype first = text.indexOf(kNewline);
    // Stays whole if there is no newline or the first one is the last character, as in "abc\n".
    if (text == QStringView(u"\n") || first < 0 || first == text.size() - 1) {
        TextOp whole = op;
        whole.originalIndex = i;
        return {whole};
    }
    const bool allNewlines = !text.isEmpty() && text.count(kNewline) == text.size();
    const QStringList parts = text.split(kNewline);
    QList<TextOp> out;
    auto piece = [&](const QString& t) {
        // temporaryIndex is left empty on purpose: it marks the piece as cut.
        TextOp p;
        p.insert = t;
        p.attributes = op.attributes;
        p.originalIndex = i;
        out.append(std::move(p));
    };
    // For 'a\nb\n' the parts are "a", "b" and "", so this gives 'a\n' and 'b\n'; the next line
    // adds the last part as '\n'. For '\n\n' this loop already gives both newlines, and the last
    // part is skipped.
    for (qsizetype k = 0; k + 1 < parts.size(); ++k) piece(parts[k] + kNewline);
    if (!allNewlines) piece(text.endsWith(kNewline) ? parts.last() + kNewline : parts.last());
    return out;
}

QList<TextOp> insertParts(const QList<TextOp>& ops) {
    QList<TextOp> out;
    out.reserve(ops.size());
    for (const TextOp& op : ops) out.append(insertPart(op));
    return out;
}

QList<Line> splitQuillText(const QList<TextOp>& ops) {
    QList<Line> lines;
    Line current;
    for (const TextOp& op : ops) {
        current.append(op);
        // Just the end is tested, so a newline elsewhere in the text would not close a line.
        if (op.insert.endsWith(kNewline)) {
            lines.append(std::move(current));
            current = Line();
        }
    }
    if (!current.isEmpty()) lines.append(std::move(current));
    return lines;
}

QList<Group> mergeAdjacentAttributes(const QList<Line>& lines) {
    QList<Group> groups;
    Group current;
    for (const Line& line : lines) {
        // Comparing with the last line is enough, since the lines already in the group have equal
        // values. The last operation decides because it holds the newline, which carries the
        // line's format.
        if (!current.isEmpty() && listValueOf(line) != listValueOf(current.last())) {
            groups.append(std::move(current));
            current = Group();
        }
        current.append(line);
    }
    if (!current.isEmpty()) groups.append(std::move(current));
    return groups;
}

ListKind listKindOf(const Group& group) {
    if (group.isEmpty() || group.last().isEmpty()) return ListKind::none;
    // Any other word gives none, though such lines were still grouped by it.
    const QString list = group.last().last().list();
    if (list == QLatin1String("ordered")) return ListKind::ordered;
    if (list == QLatin1String("bullet")) return ListKind::bullet;
    if (list == QLatin1String("checked")) return ListKind::checked;
    if (list == QLatin1String("unchecked")) return ListKind::unchecked;
    return ListKind::none;
}

QList<Group> buildLineGroups(const QList<ContentItem>& content) {
    return mergeAdjacentAttributes(splitQuillText(insertParts(initializeItemList(content))));
}

}  // namespace BuildTextOps
