#include "utils/business_tools.h"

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
