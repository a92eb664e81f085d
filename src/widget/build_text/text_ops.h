#pragma once

#include "beans/content_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Preparation of a note's body for the read-only text view, without any
// widget: the content items become operations, the operations are cut at
// their newlines into lines, and neighbouring lines of the same list kind
// are gathered into groups (a numbered list restarts in every group).
namespace BuildTextOps {

// One operation: a text with the display form of its attributes
// (Attributes::toShowJson: "header", "bold", "font", "size", "color",
// "underline", "background", "list", "link", "indent" where set, "type").
struct TextOp {
    QString insert;
    QJsonObject attributes;
    // The index of its content item, kept only on operations that were not
    // split; hover and underline rules compare it, so "none" matters.
    std::optional<int> temporaryIndex;
    // The index of its content item, on every operation after splitting.
    std::optional<int> originalIndex;

    // The "list" attribute; a null string when absent.
    QString list() const;
    // The "type" attribute as its word ("text" when absent).
    QString type() const;
    bool operator==(const TextOp&) const = default;
};

using Line = QList<TextOp>;
using Group = QList<Line>;

// What a group of lines is drawn as.
enum class ListKind { none, ordered, bullet, checked, unchecked };

// Tags get the colour "#FF37A0FF", links their own text as link; each item
// becomes an operation with "temporaryIndex" = its index.
QList<TextOp> initializeItemList(const QList<ContentItem>& content);

// Cuts an operation with a newline before its end into one operation per
// line ('a\nb' -> 'a\n', 'b'; 'a\nb\n' -> 'a\n', 'b\n', '\n'; '\n\n' ->
// '\n', '\n'); the pieces keep the attributes and "originalIndex" but lose
// "temporaryIndex". Any other operation stays whole and gains
// "originalIndex".
QList<TextOp> insertPart(const TextOp& op);
QList<TextOp> insertParts(const QList<TextOp>& ops);

// An operation ending in "\n" closes a line; what follows the last one
// forms a final line.
QList<Line> splitQuillText(const QList<TextOp>& ops);

// A line joins the current group when the "list" attribute of its last
// operation equals that of the group's last line (two absent values are
// equal).
QList<Group> mergeAdjacentAttributes(const QList<Line>& lines);

// The list kind of a group: the "list" of the last operation of its last
// line when it is "ordered", "bullet", "checked" or "unchecked".
ListKind listKindOf(const Group& group);

// The whole preparation: items -> operations -> split -> lines -> groups.
QList<Group> buildLineGroups(const QList<ContentItem>& content);

}  // namespace BuildTextOps
