#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

class BlockTagModel;

// Small note and tag helpers that several pages share.
class BusinessTools {
public:
    BusinessTools() = delete;

    enum TagChange { kept = 0, added = 1, removed = 2 };

    // One row {"action": 0 kept / 1 added / 2 removed, "name"} per distinct
    // name: the old names in their order, then the names only in the new
    // list in theirs.
    static QJsonArray compareAndMergeTagLists(const QStringList& oldNames, const QStringList& newNames);
    // The same with a note's stored tag links as the old list.
    static QJsonArray compareAndMergeTagLists(const QList<BlockTagModel>& oldLinks, const QStringList& newNames);
};

