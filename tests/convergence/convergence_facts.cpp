/*
 * Reduces the notes held in a device's local database and in the service's store to the same plain
 * form, so that the two can be compared field by field. Both readers drop notes with status -1 and
 * pass content through the same Delta normaliser, so a remaining difference is one of content and
 * not of storage. The facts can travel as JSON between processes or runs and come back for
 * comparison. The judging half works on recorded user changes and accepted service writes, ordered
 * by operation number, and decides whether a field's final value is expected, a conflict, a loss
 * or a divergence.
 */
#include "convergence_facts.h"

#include "beans/content_bean.h"
#include "beans/content_item.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <limits>

namespace convergence {
namespace {

// Tags are compared as a set: duplicates and order are dropped here, whereas quotes and files skip
// this step because their order counts.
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
    // JSON numbers are doubles, so the creation time is cast explicitly; whole numbers survive the
    // round trip exactly up to 2^53.
    return {{"text", text},         {"delta", delta},           {"type", type},     {"created", double(created)},
            {"status", status},     {"collect", collect},       {"todo", todo},     {"parent", parent},
            {"tags", array(tags)},  {"quotes", array(quotes)},  {"files", array(files)}, {"sync", sync}};
}

NoteFacts NoteFacts::fromJson(const QJsonObject& o) {
    NoteFacts f;
    f.text = o.value("text").toString();
    f.delta = o.value("delta").toString();
    f.type = o.value("type").toString();
    f.created = qint64(o.value("created").toDouble());
    // An absent status reads as 1, the same default both note readers use; other absent fields
    // become 0 or empty.
    f.status = o.value("status").toInt(1);
    f.collect = o.value("collect").toInt();
    f.todo = o.value("todo").toInt();
    f.parent = o.value("parent").toString();
    f.tags = strings(o.value("tags").toArray());
    f.quotes = strings(o.value("quotes").toArray());
    f.files = strings(o.value("files").toArray());
    f.sync = o.value("sync").toString();
    return f;
}

// The comparable view of a note. The sync state is left out on purpose of comparison: only local
// notes carry one, so including it would make every local note differ from its server copy. Lists
// are flattened with commas, the form historyValue() splits again for files.
QMap<QString, QString> NoteFacts::fields() const {
    return {{"text", text},
            {"delta", delta},
            {"type", type},
            {"created", QString::number(created)},
            {"status", QString::number(status)},
            {"collect", QString::number(collect)},
            {"todo", QString::number(todo)},
            {"parent", parent},
            {"tags", tags.join(',')},
            {"quotes", quotes.join(',')},
            {"files", files.join(',')}};
}

namespace {

// The Delta as the codec writes it, so that both sides read alike whatever
// their stored text's key order or spacing.
// Runs of text with the same formatting are one run, however the editor
// split them, and empty inserts say nothing.
QString deltaText(const QList<ContentItem>& items) {
    QList<ContentItem> merged;
    for (const ContentItem& item : items) {
        // Skipped before the merge test, so an empty insert does not separate its neighbours:
        // "ab", "", "c" with equal attributes become the single run "abc".
        if (item.insert.isEmpty()) continue;
        // Quotes stay separate items even when their attributes match, and text next to a quote is
        // not merged into it.
        if (!merged.isEmpty() && !item.isQuote() && !merged.last().isQuote() &&
            merged.last().attributes.toJson() == item.attributes.toJson()) {
            merged.last().insert += item.insert;
            continue;
        }
        merged << item;
    }
    return contentJsonText(merged);
}

// Content that can't be parsed yields the error text as its value, so it shows up in a comparison
// instead of passing for an empty note.
QString deltaText(const QString& stored) {
    QString error;
    const auto items = contentItemsOf(QVariant(stored), &error);
    return items ? deltaText(*items) : QStringLiteral("unreadable: ") + error;
}

// Side rows in the order they were written: a note's attachments and quotes
// keep their order.
db::Rows byId(db::Rows rows) {
    // Ids are compared as numbers, since as text "10" would sort before "9". The stable sort keeps
    // rows with equal ids in the order they were given.
    std::stable_sort(rows.begin(), rows.end(), [](const db::Row& a, const db::Row& b) {
        return a.value("id").toLongLong() < b.value("id").toLongLong();
    });
    return rows;
}

// The service's type may be a JSON number or a string; 3 and "3" both become "3", which matches
// the string read from the local row.
QString typeNumber(const QJsonValue& v) {
    return v.isDouble() ? QString::number(v.toInt()) : v.toString();
}

}  // namespace

// Tags, quotes and files are first gathered per note id, then looked up while walking the note
// rows. Side rows whose action is 2 are left out, so they don't count as part of the note.
Notes localNotes(const QString& userId) {
    QHash<QString, QStringList> tags;
    for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::blockTag, {{"userId", userId}}))
        if (r.value("action").toInt() != 2) tags[r.value("unique_id").toString()] << r.value("name").toString();
    QHash<QString, QStringList> quotes;
    for (const db::Row& r : byId(DBActionHelper::findOrcondition(DbTables::noteQuote, {{"userId", userId}})))
        if (r.value("action").toInt() != 2)
            quotes[r.value("unique_id").toString()] << r.value("quote_unique_id").toString();
    QHash<QString, QStringList> files;
    // This query carries no user condition; the lookup by note id below picks out just the files
    // of this user's notes.
    for (const db::Row& r : byId(DBActionHelper::findOrcondition(DbTables::noteFile, {})))
        if (r.value("action").toInt() != 2)
            files[r.value("unique_id").toString()] << r.value("file_id").toString() + '|' + r.value("name").toString();

    Notes out;
    for (const db::Row& row : DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", userId}})) {
        const ContentBean n = ContentBean::fromJson(row);
        if (n.status.value_or(1) == -1) continue;
        NoteFacts f;
        f.text = getCopyValue(n.content);
        f.delta = deltaText(n.content);
        f.type = row.value("type").toString();
        f.created = n.createTime.value_or(0);
        f.status = int(n.status.value_or(1));
        f.collect = int(n.isCollect.value_or(0));
        f.todo = int(n.isTodo.value_or(0));
        f.parent = n.parentId;
        f.tags = sortedDistinct(tags.value(n.uniqueId));
        f.quotes = quotes.value(n.uniqueId);
        f.files = files.value(n.uniqueId);
        // Stored as "upload state/pending activity", the layout inStep() takes apart. A row
        // lacking either value counts as uploaded with nothing pending.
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

QStringList localViewCounts() {
    const ShorthandActionHelper::ViewCounts c = ShorthandActionHelper::instance().countViews();
    return {QStringLiteral("all=%1").arg(c.all),       QStringLiteral("collect=%1").arg(c.collect),
            QStringLiteral("todo=%1").arg(c.todo),     QStringLiteral("voice=%1").arg(c.voice),
            QStringLiteral("file=%1").arg(c.file),     QStringLiteral("imageVideo=%1").arg(c.imageVideo),
            QStringLiteral("text=%1").arg(c.text),     QStringLiteral("location=%1").arg(c.location)};
}

// Mirrors localNotes() field by field; a change to how one side is normalised must be made on the
// other too, or equal notes will be reported as different. The sync field is not set here.
Notes serverNotes(const DevStore& store, const QString& userId) {
    Notes out;
    for (const QJsonValue& v : store.notes(userId, 0, 0, 1 << 30)) {
        const QJsonObject s = v.toObject();
        if (s.value("status").toInt(1) == -1) continue;
        NoteFacts f;
        // Content that isn't a JSON array gives an empty list here, while the delta on the next
        // line records the parse error.
        f.text = getCopyValue(QJsonDocument::fromJson(s.value("content").toString().toUtf8()).array().toVariantList());
        f.delta = deltaText(s.value("content").toString());
        f.type = typeNumber(s.value("type"));
        // Going through a variant accepts the time as a number or as a numeric string; reading the
        // JSON value directly as a number would turn a string into 0.
        f.created = qint64(s.value("create_time").toVariant().toLongLong());
        f.status = s.value("status").toInt(1);
        f.collect = s.value("is_collect").toInt();
        f.todo = s.value("is_todo").toInt();
        f.parent = s.value("parent_id").toString();
        f.tags = sortedDistinct(strings(s.value("tags").toArray()));
        QStringList quotes;
        for (const QJsonValue& q : s.value("block_quotes").toArray())
            quotes << q.toObject().value("quote_unique_id").toString();
        f.quotes = quotes;
        for (const QJsonValue& a : s.value("attachment").toArray())
            f.files << a.toObject().value("file_id").toString() + '|' + a.toObject().value("name").toString();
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

// True when the local row is marked as sent, by either of two success states, and has no activity
// pending. Both halves matter: an uploaded note with a new pending edit is not in step.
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
    // Ids from both sides are merged in a set and then sorted, so the report has the same order on
    // each run and a shared note is visited once.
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

QMap<QString, QString> resultChanges(const NoteFacts& before, const NoteFacts& after) {
    const auto was = before.fields();
    const auto now = after.fields();
    QMap<QString, QString> out;
    for (const char* f : {"text", "delta", "type", "tags", "quotes", "files"})
        if (now.value(f) != was.value(f)) out.insert(f, now.value(f));
    return out;
}

bool setByService(const QString& kind, const QString& field) {
    return kind == QLatin1String("extractLink") && field == QLatin1String("created");
}

// Ids already waiting before the step are ignored. With a, b before and b now the step is
// answered; with b, c now it is not, because c is new.
bool stepAnswered(const QStringList& waitingBefore, const QStringList& waitingNow) {
    for (const QString& id : waitingNow)
        if (!waitingBefore.contains(id)) return false;
    return true;
}

namespace {

// Until when (the operation at which the service accepted a request of its
// device about the note) a change stayed unsent; INT_MAX when never.
int sentAt(const UserChange& c, const QList<ServiceWrite>& noteWrites) {
    // The earliest fitting write wins, and a write at the change's own operation counts. With a
    // change at op 3 and writes of its device at 2, 7 and 9, the result is 7.
    int at = std::numeric_limits<int>::max();
    for (const ServiceWrite& w : noteWrites)
        if (w.device == c.device && w.op >= c.op) at = std::min(at, w.op);
    return at;
}

// Two changes overlap if the later one was made no later than the first of them was sent. Changes
// at ops 3 and 5, sent at 7 and 9, overlap since 5 <= 7; had the first been sent at 4, the second
// would have come after it and 5 <= 4 fails.
bool unsentAtOnce(const UserChange& a, const UserChange& b, const QList<ServiceWrite>& noteWrites) {
    return std::max(a.op, b.op) <= std::min(sentAt(a, noteWrites), sentAt(b, noteWrites));
}

QString fieldGroup(const QString& field) {
    if (field == QLatin1String("collect") || field == QLatin1String("todo")) return QStringLiteral("flag");
    if (field == QLatin1String("status")) return QStringLiteral("status");
    return QStringLiteral("content");
}

QString describe(const UserChange& c) {
    return QStringLiteral("'%1' (op %2, device %3%4)").arg(c.value.left(60)).arg(c.op).arg(c.device)
        .arg(c.shownSaved ? QString() : QStringLiteral(", failure shown or answer awaited"));
}

}  // namespace

// The checks run from most to least specific, and their order decides the verdict. `changes` and
// `writes` concern the judged field, while `noteChanges` and `noteWrites` cover the whole note,
// because a request about one field can overlap with an edit to another.
Verdict judge(const QString& field, const QList<UserChange>& changes, const QList<ServiceWrite>& writes,
              const QList<UserChange>& noteChanges, const QList<ServiceWrite>& noteWrites, const QString& end) {
    // A change reached the service if its own device had the same value accepted at or after the
    // change. An equal value from another device doesn't count.
    auto reached = [&](const UserChange& c) {
        for (const ServiceWrite& w : writes)
            if (w.device == c.device && w.value == c.value && w.op >= c.op) return true;
        return false;
    };
    std::optional<UserChange> latestReached;
    // With equal operation numbers the change later in the list wins, here and for `latest` below.
    for (const UserChange& c : changes)
        if (reached(c) && (!latestReached || c.op >= latestReached->op)) latestReached = c;
    std::optional<UserChange> latest;
    for (const UserChange& c : changes)
        if (!latest || c.op >= latest->op) latest = c;
    // Checked first, since the search for a conflict looks only at changes that arrived. A change
    // not shown as saved is no loss here, and neither is one whose value the field ended up with
    // anyway.
    if (latest && latest->shownSaved && !reached(*latest) && end != latest->value)
        return {Verdict::loss, {}, QStringLiteral("%1 is '%2'; the latest change %3 never reached the service")
                                       .arg(field, end.left(60), describe(*latest))};
    // Nothing arrived, or the last change that arrived is what the field holds: the default
    // verdict stands.
    if (!latestReached || end == latestReached->value) return {};
    // Who wrote the end: the last accepted request that left the field so.
    std::optional<ServiceWrite> writer;
    // Relies on `writes` being in order of acceptance, as the last match in the list is kept.
    for (const ServiceWrite& w : writes)
        if (w.value == end) writer = w;
    // Another device's value on top is a conflict only if that device had changed the note, in
    // whatever field, while both changes were still unsent. If device 2 edits at op 5 and writes
    // at op 9, over device 1's edit at op 3 sent at op 7, the edits overlapped and neither user
    // could have seen the other's.
    if (writer && writer->device != latestReached->device) {
        for (const UserChange& other : noteChanges)
            if (other.device == writer->device && other.op <= writer->op &&
                unsentAtOnce(other, *latestReached, noteWrites))
                return {Verdict::conflict, fieldGroup(field) + QStringLiteral(" by ") + writer->event,
                        QStringLiteral("%1 is '%2' from device %3's %4 (op %5) over %6")
                            .arg(field, end.left(60)).arg(writer->device).arg(writer->event).arg(writer->op)
                            .arg(describe(*latestReached))};
    }
    const QString why = QStringLiteral("%1 is '%2'%3, the latest change that reached the service is %4")
                            .arg(field, end.left(60),
                                 writer ? QStringLiteral(" from device %1's %2 (op %3)").arg(writer->device)
                                              .arg(writer->event).arg(writer->op)
                                        : QStringLiteral(" (written by no accepted request)"),
                                 describe(*latestReached));
    // No overlap explains the end value. It is a loss if the user was shown the change as saved,
    // otherwise a divergence.
    return {latestReached->shownSaved ? Verdict::loss : Verdict::divergence, {}, why};
}

QString canonicalDelta(const QString& json) { return deltaText(json); }

// Turns the "id|name" entries of the files field into names alone: "7|a.png,8|b.png" becomes
// "a.png,b.png". Everything after the first bar is kept, so a name may itself contain one. Other
// fields pass through unchanged.
QString historyValue(const QString& field, const QString& value) {
    if (field != QLatin1String("files")) return value;
    QStringList names;
    for (const QString& f : value.split(',', Qt::SkipEmptyParts)) names << f.section('|', 1);
    return names.join(',');
}

}  // namespace convergence
