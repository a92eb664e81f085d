/*
 * Compares a note's old and new tag names and gives one row per distinct name with the change it
 * needs. The name-list overload does the comparison; the others reduce stored links to names and
 * call it. mergePendingTagLinks then adjusts each row's action for changes still waiting to be
 * sent.
 */
#include "beans/business_tools.h"

#include "beans/block_tag_model.h"

#include <QHash>
#include <QJsonObject>

QJsonArray BusinessTools::compareAndMergeTagLists(const QStringList& oldNames, const QStringList& newNames) {
    // Every name keeps the place where it first appears; its action is the
    // last one given to it: a name of both lists stays "kept", a new-only
    // name becomes "added", an old-only one "removed".
    QStringList order;
    QHash<QString, int> action;
    auto put = [&](const QString& name, int value) {
        if (!action.contains(name)) order << name;
        action.insert(name, value);
    };
    // Old [a, b] and new [b, c] give the order a, b, c, all kept at first; the two later passes
    // then turn c into added and a into removed.
    for (const QString& name : oldNames) put(name, kept);
    for (const QString& name : newNames) put(name, kept);
    for (const QString& name : newNames)
        if (!oldNames.contains(name)) put(name, added);
    for (const QString& name : oldNames)
        if (!newNames.contains(name)) put(name, removed);

    QJsonArray rows;
    for (const QString& name : order)
        rows.append(QJsonObject{{QStringLiteral("action"), action.value(name)}, {QStringLiteral("name"), name}});
    return rows;
}

QJsonArray BusinessTools::compareAndMergeTagLists(const QList<BlockTagModel>& oldLinks, const QStringList& newNames) {
    QStringList oldNames;
    for (const BlockTagModel& link : oldLinks) oldNames << link.name;
    return compareAndMergeTagLists(oldNames, newNames);
}

QJsonArray BusinessTools::mergePendingTagLinks(const QList<StoredLink>& oldLinks, const QStringList& newNames,
                                               bool isNew) {
    QStringList oldNames;
    QHash<QString, int> pending;
    for (const StoredLink& link : oldLinks) {
        oldNames << link.name;
        // Only the presence of a name is used below, not which change was pending.
        if (link.action != kept) pending.insert(link.name, link.action);
    }
    QJsonArray rows;
    for (const QJsonValue& v : compareAndMergeTagLists(oldNames, newNames)) {
        QJsonObject row = v.toObject();
        const QString name = row.value(QStringLiteral("name")).toString();
        int action = row.value(QStringLiteral("action")).toInt();
        if (isNew) {
            // A note the service never accepted has no link there to remove, so the row is
            // dropped.
            if (action == removed) continue;
            action = added;
        } else if (action == kept && pending.contains(name)) {
            // Covers a pending removal too: a tag stored with action 2 that is back in newNames
            // compares as kept, yet must go out as added.
            action = added;
        }
        row.insert(QStringLiteral("action"), action);
        rows.append(row);
    }
    return rows;
}
