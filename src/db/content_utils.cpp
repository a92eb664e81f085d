/*
 * Prepares a note's tag links and attachments as table rows, hands such rows to the side tables,
 * and edits tag items inside note content. tagItemNames yields names without "#", the form the tag
 * rows hold, and changeTagItems puts the "#" back before comparing. The row builders only compute;
 * nothing is passed on for storing until the rows reach one of the batching functions.
 */
#include "db/content_utils.h"

#include "beans/content_item.h"
#include "constants/ui_cons.h"
#include "db/db_tables.h"
#include "db/side_rows.h"

#include <QSet>

namespace ContentUtils {

// Names are compared exactly, so "Work" and "work" give two rows; rows keep the order of first
// occurrence.
db::Rows setNewTagTableList(const QStringList& names, const QString& uniqueId, const QString& userId) {
    db::Rows rows;
    QSet<QString> seen;
    for (const QString& name : names) {
        // A note that names a tag twice still has one link to it.
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.insert(name);
        rows.append({{"userId", userId}, {"unique_id", uniqueId}, {"name", name}, {"action", 0}, {"status", 0}});
    }
    return rows;
}

db::Rows updataFileNoteList(const QString& uniqueId, const QList<Media>& attachments, const QString& userId) {
    db::Rows rows;
    rows.reserve(attachments.size());
    for (const Media& media : attachments) {
        // The type is kept as number text, "image" as "2"; a missing action or duration becomes an
        // invalid QVariant, which stays distinct from 0.
        rows.append({{"file_id", media.id},
                     {"unique_id", uniqueId},
                     {"path", media.path},
                     {"url", media.url},
                     {"name", media.name},
                     {"userId", userId},
                     {"action", media.action ? QVariant(*media.action) : QVariant()},
                     {"type", QString::number(UICons::getBlockTypeInt(media.type))},
                     {"duration", media.duration ? QVariant(*media.duration) : QVariant()}});
    }
    return rows;
}

bool batchingDbTagNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId) {
    return SideRows::replaceForNotes(DbTables::blockTag, userId, uniqueIds, rows);
}

bool batchingDbFileNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId) {
    return SideRows::replaceForNotes(DbTables::noteFile, userId, uniqueIds, rows);
}

QStringList tagItemNames(const QList<ContentItem>& content) {
    QStringList names;
    for (const ContentItem& item : content) {
        if (item.attributes.typeOr() != ElementType::tag) continue;
        QString name = item.insert;
        // Removes every "#", not just the leading one: "#a#b" gives "ab".
        name.remove(QLatin1Char('#'));
        name = name.trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

namespace {
// A tag is typed as "#name" and a space; the space goes with the tag, so the
// text after it does not start with a gap.
template <typename Pred>
bool removeTagItems(QList<ContentItem>& content, Pred isItem) {
    bool removed = false;
    // The index advances only past items that stay; after a removal the following item has moved
    // to i and is tested in turn.
    for (qsizetype i = 0; i < content.size();) {
        if (!isItem(content.at(i))) {
            ++i;
            continue;
        }
        content.removeAt(i);
        removed = true;
        // The text after it, past the empty items the editor leaves around a tag.
        qsizetype next = i;
        while (next < content.size() && content.at(next).attributes.typeOr() == ElementType::text &&
               content.at(next).insert.isEmpty())
            ++next;
        // Only empty text items remain here, so there is no further tag to find.
        if (next >= content.size()) break;
        ContentItem& after = content[next];
        if (after.attributes.typeOr() != ElementType::text || !after.insert.startsWith(QLatin1Char(' '))) continue;
        // The items "#a", "", " hi" end as "", "hi"; one space goes, and further ones stay.
        after.insert.remove(0, 1);
        // next is never below i, so this removal cannot shift items already passed.
        if (after.insert.isEmpty()) content.removeAt(next);
    }
    return removed;
}
}  // namespace

bool changeTagItems(QList<ContentItem>& content, const QString& removed, const QString& added) {
    const QString item = QLatin1Char('#') + removed;
    auto isItem = [&](const ContentItem& c) { return c.attributes.typeOr() == ElementType::tag && c.insert == item; };
    // An empty new name means removal; a rename keeps the item and the space after it.
    if (added.isEmpty()) return removeTagItems(content, isItem);
    bool changed = false;
    for (ContentItem& c : content) {
        if (!isItem(c)) continue;
        c.insert = QLatin1Char('#') + added;
        changed = true;
    }
    return changed;
}

}  // namespace ContentUtils
