#pragma once

#include "beans/content_item.h"
#include "constants/cons.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// Turning an editor's Delta (a list of operation maps, each with an
// "insert" text or embed map and optional "attributes") into a note's
// content items, tag names and quotes.
namespace Utils {

// Longest tag kept whole: "#" and 20 characters.
inline constexpr int kTagMaxLength = 20;

// The content items of a Delta. Nothing (with `error`) when an insert is
// neither text, map nor empty.
std::optional<QList<ContentItem>> splitWithPatternsText(const QVariantList& delta, const QList<RuleBean>& rules,
                                                        QString* error = nullptr);
// The items of one text insert, split by the rules in order.
QList<ContentItem> splitWithPatterns(const QString& text, const QList<RuleBean>& rules,
                                     const QVariantMap& attributes);
// The tag names of a Delta's text inserts, in order, duplicates kept.
QStringList getTagLists(const QVariantList& delta);
// One quote map {"quote_unique_id", "unique_id", "title"} per quoted note,
// in order of first appearance.
QJsonArray getBlockQuoteList(const QVariantList& delta, const QString& uniqueId);

// Where a tag match longer than the limit is cut: after "#" and at most 20
// UTF-16 units, never inside a character or an emoji sequence.
qsizetype tagCutLength(const QString& match);

}  // namespace Utils
