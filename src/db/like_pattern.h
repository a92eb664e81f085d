#pragma once

#include <QString>

// How a typed search text is matched: literally, anywhere in a note's plain
// text. Every LIKE built from it carries ESCAPE '\', so that "%" and "_"
// typed by the user match themselves and do not widen the search.
namespace LikePattern {

// The escape clause that goes with contains().
inline constexpr const char* kEscapeClause = " ESCAPE '\\'";

// "%" + text + "%", with "%", "_" and "\" escaped by "\".
QString contains(const QString& text);

// The search index matches runs of three characters: a shorter text (in
// Unicode characters, not UTF-16 units) cannot use it.
inline constexpr int kIndexMinChars = 3;
bool canUseIndex(const QString& text);

// The text as one FTS5 phrase: in double quotes, its own quotes doubled, so
// no character of it is read as query syntax.
QString ftsPhrase(const QString& text);

}  // namespace LikePattern
