#pragma once

#include "beans/content_item.h"
#include "beans/media.h"
#include "db/sqlite_db.h"

#include <QStringList>

// Row builders and batch writers for the side rows of notes: tag links
// (TABLE_BLOCK_TAG) and attachment rows (TABLE_NOTE_FILE).
namespace ContentUtils {

// One link row per distinct tag name: action 0, status 0.
db::Rows setNewTagTableList(const QStringList& names, const QString& uniqueId, const QString& userId);

// One file row per attachment; "type" is the block-type number of its kind.
db::Rows updataFileNoteList(const QString& uniqueId, const QList<Media>& attachments, const QString& userId);

// Replace the links, or the file rows, of the listed notes, each in one
// transaction; false when rolled back.
bool batchingDbTagNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId);
bool batchingDbFileNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId);

// The names of a note's tag items, without any "#".
QStringList tagItemNames(const QList<ContentItem>& content);

// A tag change written into a note's text: its "#removed" tag items take
// the name `added`, or go when `added` is empty. True when any item changed.
bool changeTagItems(QList<ContentItem>& content, const QString& removed, const QString& added);

}  // namespace ContentUtils
