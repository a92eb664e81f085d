#pragma once

#include <QList>

// Long lists of values are split before they become one statement's IN
// list: older SQLite builds refuse more than 999 bound parameters in a
// statement, and a page or a tag can name thousands of notes.
namespace DbChunks {

constexpr qsizetype kMaxListValues = 500;

// The list in runs of at most kMaxListValues, in order; none for an empty list.
template <typename List>
QList<List> split(const List& values) {
    QList<List> runs;
    for (qsizetype from = 0; from < values.size(); from += kMaxListValues) runs.append(values.mid(from, kMaxListValues));
    return runs;
}

}  // namespace DbChunks
