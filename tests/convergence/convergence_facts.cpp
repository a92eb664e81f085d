#include "convergence_facts.h"

#include "beans/content_bean.h"
#include "beans/content_item.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace convergence {
namespace {

QStringList sortedDistinct(QStringList list) {
    list.removeDuplicates();
    list.sort();
    return list;
}

QJsonArray array(const QStringList& list) { return QJsonArray::fromStringList(list); }

QStringList strings(const QJsonArray& a) {
    QStringList out;
    for (const QJsonValue& v : a) out << v.toString();
    return out;
}

}  // namespace

QJsonObject NoteFacts::toJson() const {
    return {{"text", text}, {"status", status}, {"collect", collect}, {"todo", todo}, {"parent", parent},
            {"tags", array(tags)}, {"quotes", array(quotes)}, {"files", files}, {"sync", sync}};
}

NoteFacts NoteFacts::fromJson(const QJsonObject& o) {
    NoteFacts f;
    f.text = o.value("text").toString();
    f.status = o.value("status").toInt(1);
    f.collect = o.value("collect").toInt();
    f.todo = o.value("todo").toInt();
    f.parent = o.value("parent").toString();
    f.tags = strings(o.value("tags").toArray());
    f.quotes = strings(o.value("quotes").toArray());
    f.files = o.value("files").toInt();
    f.sync = o.value("sync").toString();
    return f;
}

QMap<QString, QString> NoteFacts::fields() const {
    return {{"text", text},
            {"status", QString::number(status)},
            {"collect", QString::number(collect)},
            {"todo", QString::number(todo)},
            {"parent", parent},
            {"tags", tags.join(',')},
            {"quotes", quotes.join(',')},
            {"files", QString::number(files)}};
}

Notes localNotes(const QString& userId) {
    QHash<QString, QStringList> tags;
    for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::blockTag, {{"userId", userId}}))
        if (r.value("action").toInt() != 2) tags[r.value("unique_id").toString()] << r.value("name").toString();
    QHash<QString, QStringList> quotes;
    for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::noteQuote, {{"userId", userId}}))
        if (r.value("action").toInt() != 2)
            quotes[r.value("unique_id").toString()] << r.value("quote_unique_id").toString();
    QHash<QString, int> files;
    for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::noteFile, {}))
        if (r.value("action").toInt() != 2) ++files[r.value("unique_id").toString()];

    Notes out;
    for (const db::Row& row : DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", userId}})) {
        const ContentBean n = ContentBean::fromJson(row);
        if (n.status.value_or(1) == -1) continue;
        NoteFacts f;
        f.text = getCopyValue(n.content);
        f.status = int(n.status.value_or(1));
        f.collect = int(n.isCollect.value_or(0));
        f.todo = int(n.isTodo.value_or(0));
        f.parent = n.parentId;
        f.tags = sortedDistinct(tags.value(n.uniqueId));
        f.quotes = sortedDistinct(quotes.value(n.uniqueId));
        f.files = files.value(n.uniqueId);
        f.sync = QString::number(int(n.isUploadSuccess.value_or(UploadStatusType::uploadSuccess))) + '/' +
                 QString::number(int(n.noteStatus.value_or(BlockActiveType::unthing)));
        out.insert(n.uniqueId, f);
    }
    return out;
}

QStringList localTags(const QString& userId) {
    QStringList out;
    for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", userId}}))
        if (r.value("is_deleted").toInt() == 0) out << r.value("name").toString();
    return sortedDistinct(out);
}

Notes serverNotes(const DevStore& store, const QString& userId) {
    Notes out;
    for (const QJsonValue& v : store.notes(userId, 0, 0, 1 << 30)) {
        const QJsonObject s = v.toObject();
        if (s.value("status").toInt(1) == -1) continue;
        NoteFacts f;
        f.text = getCopyValue(QJsonDocument::fromJson(s.value("content").toString().toUtf8()).array().toVariantList());
        f.status = s.value("status").toInt(1);
        f.collect = s.value("is_collect").toInt();
        f.todo = s.value("is_todo").toInt();
        f.parent = s.value("parent_id").toString();
        f.tags = sortedDistinct(strings(s.value("tags").toArray()));
        QStringList quotes;
        for (const QJsonValue& q : s.value("block_quotes").toArray())
            quotes << q.toObject().value("quote_unique_id").toString();
        f.quotes = sortedDistinct(quotes);
        f.files = int(s.value("attachment").toArray().size());
        out.insert(s.value("unique_id").toString(), f);
    }
    return out;
}

QStringList serverTags(const DevStore& store, const QString& userId) {
    QStringList out;
    for (const QJsonValue& v : store.tags(userId, 0, 0, 1 << 30)) out << v.toObject().value("name").toString();
    return sortedDistinct(out);
}

QJsonObject toJson(const Notes& notes) {
    QJsonObject out;
    for (auto it = notes.begin(); it != notes.end(); ++it) out.insert(it.key(), it.value().toJson());
    return out;
}

Notes notesFromJson(const QJsonObject& o) {
    Notes out;
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), NoteFacts::fromJson(it.value().toObject()));
    return out;
}

bool inStep(const NoteFacts& local) {
    const QStringList parts = local.sync.split('/');
    const int state = parts.value(0).toInt();
    const bool sent = state == int(UploadStatusType::uploadSuccess) || state == int(UploadStatusType::syncSuccess);
    return sent && parts.value(1).toInt() == int(BlockActiveType::unthing);
}

QStringList differences(const Notes& a, const Notes& b, const QString& aName, const QString& bName) {
    QStringList out;
    QSet<QString> ids;
    for (const QString& id : a.keys()) ids.insert(id);
    for (const QString& id : b.keys()) ids.insert(id);
    QStringList sortedIds(ids.begin(), ids.end());
    sortedIds.sort();
    for (const QString& id : sortedIds) {
        if (!a.contains(id) || !b.contains(id)) {
            out << QStringLiteral("%1 only in %2").arg(id, a.contains(id) ? aName : bName);
            continue;
        }
        const auto fa = a[id].fields();
        const auto fb = b[id].fields();
        for (auto it = fa.begin(); it != fa.end(); ++it)
            if (it.value() != fb.value(it.key()))
                out << QStringLiteral("%1 %2: %3=%4 | %5=%6").arg(id, it.key(), aName, it.value(), bName, fb.value(it.key()));
    }
    return out;
}

bool stepAnswered(const QStringList& waitingBefore, const QStringList& waitingNow) {
    for (const QString& id : waitingNow)
        if (!waitingBefore.contains(id)) return false;
    return true;
}

QStringList endValues(const QList<SeenValue>& lastViews, const std::optional<SeenValue>& latestChange) {
    QStringList out;
    for (const SeenValue& v : lastViews)
        if (!out.contains(v.value)) out << v.value;
    if (latestChange && !out.contains(latestChange->value)) out << latestChange->value;
    return out;
}

}  // namespace convergence
