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
    // A stored tag link with its pending action (0 in step, 1 add, 2 remove).
    struct StoredLink {
        QString name;
        int action = kept;
    };
    // The links an edit leaves, with what each still has to send. A link
    // whose change is still pending is sent again (adding or removing a link
    // twice is harmless; not sending it loses it). A note the service has
    // never accepted sends every link it keeps as added, and drops the others.
    static QJsonArray mergePendingTagLinks(const QList<StoredLink>& oldLinks, const QStringList& newNames, bool isNew);
    // The same with a note's stored tag links as the old list.
    static QJsonArray compareAndMergeTagLists(const QList<BlockTagModel>& oldLinks, const QStringList& newNames);
};

