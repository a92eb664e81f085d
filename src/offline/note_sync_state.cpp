/*
 * Tracks how far each stored note is from the service's copy. Two columns of the note row, the
 * upload status and the pending change, are read as a phase, and next() turns a phase and an event
 * into the columns to store. The record functions read the stored row, ask next() and write the
 * result back, while apply() does the same to a note in memory. Changes to tags and flags are kept
 * beside that, as actions on tag links and as bits in pendingFlags, so that an answer settles only
 * what its send carried. Functions given a connection work inside the caller's transaction.
 */
#include "offline/note_sync_state.h"

#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/sqlite_db.h"
#include "beans/content_item.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "db/content_utils.h"

#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace {
using Phase = NoteSyncState::Phase;
using Event = NoteSyncState::Event;
using Columns = NoteSyncState::Columns;
using U = UploadStatusType;
using A = BlockActiveType;

const QString kUpload = QStringLiteral("isUploadSuccess");
const QString kPending = QStringLiteral("noteStatus");

// Either status counts as taken by the service: a first upload ends in uploadSuccess and an edit
// in syncSuccess.
bool accepted(U u) { return u == U::uploadSuccess || u == U::syncSuccess; }

// The column pairs next() writes. The first value says where the send stands, the second what kind
// of change the row holds.
constexpr Columns waitingNew{U::notUpload, A::add};
constexpr Columns failedNew{U::uploadFail, A::add};
constexpr Columns sendingNew{U::uploading, A::add};
constexpr Columns uploaded{U::uploadSuccess, A::unthing};
constexpr Columns synced{U::syncSuccess, A::unthing};
constexpr Columns changedHere{U::notUpload, A::edit};
// Reads as the same phase as changedHere, waitingEdit. The difference is the failed status, which
// announceIfLeftFailed looks for and which a later edit keeps.
constexpr Columns failedEdit{U::uploadFail, A::edit};
constexpr Columns sendingEdit{U::uploading, A::edit};

bool sendingPhase(Phase p) { return p == Phase::sendingNew || p == Phase::sendingEdit; }

// Changes made on this side. During a send they mean that the form on its way is already out of
// date.
bool isLocalChange(Event e) {
    return e == Event::edited || e == Event::flagChanged || e == Event::tagsChanged || e == Event::deleted ||
           e == Event::restored;
}

// Users whose interrupted sends were already recovered in this process. The set lives in memory
// only, so a restart begins empty.
QSet<QString>& recoveredUsers() {
    static QSet<QString> users;
    return users;
}

// Passes only the two state columns through ContentBean, so a row from a narrow SELECT is enough
// and its values are converted as for a whole note.
Columns fromRow(const db::Row& row) {
    const ContentBean note = ContentBean::fromJson(
        QVariantMap{{kUpload, row.value(kUpload)}, {kPending, row.value(kPending)}});
    return NoteSyncState::columnsOf(note);
}
}  // namespace

// A note without either value counts as uploaded with nothing pending, which phaseOf reads as in
// step. The SQL conditions below use the same defaults, 2 and 0.
NoteSyncState::Columns NoteSyncState::columnsOf(const ContentBean& note) {
    return {note.isUploadSuccess.value_or(U::uploadSuccess), note.noteStatus.value_or(A::unthing)};
}

// Gives each pair of columns one phase. The SQL conditions further down repeat these rules, so a
// change here has to be made there too.
NoteSyncState::Phase NoteSyncState::phaseOf(Columns c) {
    // Tested first because a send on its way outranks the rest: uploading with nothing pending is
    // still sendingEdit.
    if (c.upload == U::uploading) return c.pending == A::add ? Phase::sendingNew : Phase::sendingEdit;
    // An accepted upload whose row kept its "add" is held by the service.
    if (c.pending == A::add) return accepted(c.upload) ? Phase::inStep : Phase::waitingNew;
    // With uploadFail and nothing pending this does not match, so the row falls through to
    // waitingEdit.
    if (c.pending == A::unthing && accepted(c.upload)) return Phase::inStep;
    // A pending edit, or a failed state without one (older rows): the
    // service holds the note, but not as it is here.
    return Phase::waitingEdit;
}

// The transition table, without access to the database. An event that means nothing in a phase
// leaves the columns as they are. An ordinary edit runs from synced through changedHere on edited
// and sendingEdit on sendStarted, and back to synced on accepted.
NoteSyncState::Columns NoteSyncState::next(Columns c, Event e) {
    // A new note starts afresh whatever columns were passed in.
    if (e == Event::created) return waitingNew;
    // One field is not the service's whole form: a change of ours that
    // waits keeps waiting and goes out with the field in it; a send on its
    // way lacks the field and may land after it, so the row goes out again.
    if (e == Event::fieldPulled) return sendingPhase(phaseOf(c)) ? failedEdit : c;
    // Only a first upload the service did not take is as if never sent.
    if (e == Event::untouched && phaseOf(c) != Phase::sendingNew) e = Event::foundUploading;
    // From here on untouched can only mean a first upload; elsewhere it has become foundUploading,
    // which turns a sendingEdit row into failedEdit.
    switch (phaseOf(c)) {
    case Phase::waitingNew:
        if (e == Event::sendStarted) return sendingNew;
        // The service took a form that is no longer the row's.
        if (e == Event::accepted) return failedEdit;
        // Stays a new note, so awaitsUploadSql still finds it.
        if (e == Event::refused) return failedNew;
        if (e == Event::pulledNewer) return uploaded;
        return c;
    case Phase::sendingNew:
        // The send on its way lacks the change: once it is answered the
        // note still has to go out as it now is. It may land whether or not
        // an answer comes (a quit before it): as failed, so that the whole
        // form waits for a pull and a delete of the note reaches the service.
        if (isLocalChange(e)) return failedNew;
        // Back to notUpload instead of uploadFail, because this send is known to have had no
        // effect.
        if (e == Event::untouched) return waitingNew;
        // Cut off, it may have landed: as failed, so that a delete of the
        // note reaches the service (see neverSent).
        if (e == Event::foundUploading) return failedNew;
        if (e == Event::accepted) return uploaded;
        if (e == Event::refused) return failedNew;
        // The service's form replaces ours, and our send may still land after it.
        if (e == Event::pulledNewer) return failedEdit;
        return c;
    case Phase::inStep:
        // An edit of the form only waits here, unlike the changes below, which count as being sent
        // at once.
        if (e == Event::edited) return changedHere;
        // The tag operation, star, to-do or move to or from the bin on its
        // way is the whole change of such a note: the service applies it to
        // its copy. Until it is answered the note is claimed, so a quit
        // before the answer leaves it for the edit replay.
        if (e == Event::sendStarted || e == Event::tagsChanged || e == Event::flagChanged || e == Event::deleted ||
            e == Event::restored)
            return sendingEdit;
        // A refusal makes even a row in step wait as a failed edit; keepPendingFlags uses this to
        // have a form sent again.
        if (e == Event::refused) return failedEdit;
        if (e == Event::pulledNewer) return uploaded;
        return c;
    case Phase::waitingEdit:
        // Another edit must not wipe out a failure: uploadFail stays uploadFail, while syncFail
        // with nothing pending becomes notUpload with an edit.
        if (e == Event::edited) return {c.upload == U::uploadFail ? U::uploadFail : U::notUpload, A::edit};
        if (e == Event::sendStarted) return sendingEdit;
        // Even accepted leaves the note waiting. A change during a send moves sendingEdit to
        // changedHere, so the answer that follows is for the older form and the newer one still
        // has to go out.
        if (e == Event::accepted || e == Event::refused) return failedEdit;
        if (e == Event::pulledNewer) return uploaded;
        // Gives an older row that failed without a pending change its edit mark and keeps its
        // upload status.
        if (c.pending != A::edit) return {c.upload, A::edit};
        return c;
    case Phase::sendingEdit:
        // The form on its way lacks this change, so the row leaves the sending phase and the
        // coming answer is handled under waitingEdit.
        if (isLocalChange(e)) return changedHere;
        if (e == Event::accepted) return synced;
        // For pulledNewer the send may still land after the form that was pulled, so the row
        // cannot count as in step.
        if (e == Event::refused || e == Event::foundUploading || e == Event::pulledNewer) return failedEdit;
        return c;
    }
    return c;
}

// Decides whether a pulled form may overwrite the stored one. The newer time wins, and on equal
// times only a row in step gives way, so a waiting change is not lost.
bool NoteSyncState::serviceFormReplaces(Columns stored, qint64 storedTime, qint64 serviceTime, qint64 serviceNow) {
    // A local clock running ahead must not hold off the service. With stored 1200 and a service
    // clock at 1000, the stored time counts as 1000: a form from 1000 is a tie, one from 900 is
    // older.
    storedTime = std::min(storedTime, serviceNow);
    if (serviceTime != storedTime) return serviceTime > storedTime;
    return phaseOf(stored) == Phase::inStep;
}

// True when the row waits as an edit although the service's form already equals it in content,
// type, parent, status, flags, tags and files. One difference is enough for false, as is a missing
// row or another phase.
bool NoteSyncState::holdsWaitingChange(db::Connection& connection, const QString& userId,
                                       const ContentBean& serviceForm) {
    const QVariantList key{serviceForm.uniqueId, userId};
    const db::Rows rows = connection.select(
        QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? LIMIT 1"), key);
    if (rows.isEmpty() || phaseOf(fromRow(rows.first())) != Phase::waitingEdit) return false;
    const ContentBean row = ContentBean::fromJson(rows.first());
    // Content is compared as JSON. A missing status counts as 1 and a missing star or to-do as 0,
    // so an unset value does not pass for a change.
    if (contentToJson(row.content) != contentToJson(serviceForm.content) || row.type != serviceForm.type ||
        row.parentId != serviceForm.parentId || row.status.value_or(1) != serviceForm.status.value_or(1) ||
        row.isCollect.value_or(0) != serviceForm.isCollect.value_or(0) ||
        row.isTodo.value_or(0) != serviceForm.isTodo.value_or(0))
        return false;
    // Links with action 2 are removals still to be sent, so they are not among the note's tags. As
    // sets, the two sides may differ in order. The plus before userId keeps SQLite from using an
    // index for that term.
    QSet<QString> tags;
    for (const db::Row& link : connection.select(
             QStringLiteral("SELECT name FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND "
                            "IFNULL(action, 0) <> 2"),
             key))
        tags.insert(link.value(QStringLiteral("name")).toString());
    if (tags != QSet<QString>(serviceForm.tags.cbegin(), serviceForm.tags.cend())) return false;
    // A file row with action 1 or 2 rules out a match even when the attachment ids agree.
    if (!connection
             .select(QStringLiteral("SELECT id FROM TABLE_NOTE_FILE WHERE unique_id = ? AND +userId = ? AND "
                                    "action IN (1, 2) LIMIT 1"),
                     key)
             .isEmpty())
        return false;
    QStringList files, serviceFiles;
    for (const Media& m : row.attachment) files << m.id;
    for (const Media& m : serviceForm.attachment) serviceFiles << m.id;
    // Sorting makes the order of attachments irrelevant, while an id held twice on one side only
    // still counts as a difference.
    files.sort();
    serviceFiles.sort();
    return files == serviceFiles;
}

// Raises the row's time to the service's and never lowers it: with a service time of 700, a stored
// 500 or null becomes 700 and 900 stays. The cast makes times stored as text compare as numbers.
void NoteSyncState::outgrown(db::Connection& connection, const QString& uniqueId, const QString& userId,
                             qint64 serviceTime) {
    connection.execute(
        QStringLiteral("UPDATE TABLE_NOTE_LIST SET update_time = ? WHERE unique_id = ? AND userId = ? AND "
                       "(update_time IS NULL OR CAST(update_time AS INTEGER) < ?)"),
        {serviceTime, uniqueId, userId, serviceTime});
}

// Finds the tag changes on this note that come from a change of the tag itself, as pairs of
// removed and added name. On a link, action 1 is an addition and 2 a removal still to be settled.
// If "work" has action 2, "job" has action 1 and the tag row "job" has action 4 with original_name
// "work", the pair is work, job.
NoteSyncState::CarriedChanges NoteSyncState::carriedTagChanges(db::Connection& connection, const QString& uniqueId,
                                                               const QString& userId) {
    CarriedChanges changes;
    const QVariantList key{uniqueId, userId};
    for (const db::Row& row : connection.select(
             QStringLiteral("SELECT o.name AS removed, n.name AS added FROM TABLE_BLOCK_TAG n JOIN TABLE_BLOCK_TAG o "
                            "ON o.unique_id = n.unique_id AND o.userId = n.userId AND o.action = 2 JOIN TABLE_TAG_LIST t "
                            "ON t.userId = n.userId AND t.name = n.name AND t.original_name = o.name AND t.action = 4 "
                            "WHERE n.unique_id = ? AND n.userId = ? AND n.action = 1"),
             key))
        changes.append(
            {row.value(QStringLiteral("removed")).toString(), row.value(QStringLiteral("added")).toString()});
    // A tag that was itself deleted leaves only a removed link, so its pair has an empty added
    // name.
    for (const db::Row& row : connection.select(
             QStringLiteral("SELECT o.name AS removed FROM TABLE_BLOCK_TAG o JOIN TABLE_TAG_LIST t ON "
                            "t.userId = o.userId AND t.name = o.name AND t.action = 1 AND t.is_deleted = 1 WHERE "
                            "o.unique_id = ? AND o.userId = ? AND o.action = 2"),
             key))
        changes.append({row.value(QStringLiteral("removed")).toString(), QString()});
    return changes;
}

// Applies the pairs from carriedTagChanges to a form, in its text and its tag list, and tells
// whether either changed. The pairs are applied in order, so a later one sees the result of an
// earlier one.
bool NoteSyncState::moveOn(ContentBean& form, const CarriedChanges& changes) {
    bool changed = false;
    for (const auto& [removed, added] : changes) {
        // The call stands left of the "or" on purpose: the other way round, it would be skipped
        // once changed is true.
        changed = ContentUtils::changeTagItems(form.content, removed, added) || changed;
        if (form.tags.removeAll(removed) > 0) {
            // The new name goes in only where the old one was found, and not twice if the form
            // already has it.
            if (!added.isEmpty() && !form.tags.contains(added)) form.tags << added;
            changed = true;
        }
    }
    return changed;
}

// Adjusts the pending tag links after a service form has overtaken the row. It needs the phase
// from before that form was applied, since afterwards it no longer shows whether a send was on its
// way. Links named in the carried pairs keep their actions.
void NoteSyncState::overtakeTagChanges(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                       Phase before, const CarriedChanges& carried,
                                       const std::optional<QList<ContentItem>>& formText) {
    QString where = QStringLiteral(" WHERE unique_id = ? AND +userId = ?");
    QVariantList key{uniqueId, userId};
    for (const auto& [removed, added] : carried) {
        where += QStringLiteral(" AND name NOT IN (?, ?)");
        // Values are bound by position, so each pair is appended in step with its clause.
        key << removed << added;
    }
    // In these phases the links keep their actions; only a waiting or sent edit is worked through
    // below.
    if (before == Phase::inStep || before == Phase::waitingNew || before == Phase::sendingNew) return;
    if (formText) {
        // The form's tags as its text carries them. A send on its way leaves
        // the service with its change applied to the form, so only what the
        // two disagree on goes out again; a change the form holds is in step
        // whichever of the two the service took first.
        const bool sentAfter = before == Phase::sendingEdit;
        const QStringList carriedByText = ContentUtils::tagItemNames(*formText);
        for (const db::Row& link : connection.select(
                 QStringLiteral("SELECT id, name, action FROM TABLE_BLOCK_TAG") + where +
                     QStringLiteral(" AND action IN (1, 2)"),
                 key)) {
            // If the text has the tag, the link is settled with 0, unless a sent removal will
            // still take it off the service; then it becomes 1, to be added again. If the text
            // lacks it, a sent addition becomes 2, to be removed again, and other links are
            // dropped.
            const QVariant id = link.value(QStringLiteral("id"));
            const int action = link.value(QStringLiteral("action")).toInt();
            if (carriedByText.contains(link.value(QStringLiteral("name")).toString()))
                connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = ? WHERE id = ?"),
                                   {sentAfter && action == 2 ? 1 : 0, id});
            else if (sentAfter && action == 1)
                connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 2 WHERE id = ?"), {id});
            else
                connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE id = ?"), {id});
        }
        return;
    }
    // Without a text to compare, the service's tags stand, and nothing was sent: waiting additions
    // are dropped and waiting removals become ordinary links again.
    if (before == Phase::waitingEdit) {
        connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG") + where + QStringLiteral(" AND action = 1"),
                           key);
        connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 0") + where +
                               QStringLiteral(" AND action = 2"),
                           key);
        return;
    }
    // Only sendingEdit gets here. The send will still land on the service, so each change is
    // reversed: 3 - 1 makes an addition a removal, and 3 - 2 makes a removal an addition.
    connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 3 - action") + where +
                           QStringLiteral(" AND action IN (1, 2)"),
                       key);
}

// Takes a snapshot of the links still to be settled, in the form turnRound and settleUploadedTags
// expect.
NoteSyncState::TagChanges NoteSyncState::tagChangesInFlight(db::Connection& connection, const QString& uniqueId,
                                                            const QString& userId) {
    TagChanges changes;
    for (const db::Row& row : connection.select(
             QStringLiteral("SELECT name, action FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND "
                            "action IN (1, 2)"),
             {uniqueId, userId}))
        changes.append({row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("action")).toInt()});
    return changes;
}

// Compares the tag changes of a send with the links as they are now and records the opposite where
// the send would leave the service wrong. Take the snapshot before the links are rewritten and
// call this afterwards.
void NoteSyncState::turnRound(db::Connection& connection, const QString& uniqueId, const QString& userId,
                              const TagChanges& inFlight) {
    for (const auto& [name, action] : inFlight) {
        const QVariantList key{uniqueId, userId, name};
        // Looks for a link by name, whatever its action.
        const bool linked = !connection
                                 .select(QStringLiteral("SELECT id FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND "
                                                        "+userId = ? AND name = ? LIMIT 1"),
                                         key)
                                 .isEmpty();
        // The send takes the tag off although the note has it, so it is marked to be added again.
        if (action == 2 && linked) {
            connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 1 WHERE unique_id = ? AND "
                                              "+userId = ? AND name = ?"),
                               key);
        } else if (action == 1 && !linked) {
            // The send adds a tag the note no longer has. There is no row left to mark, so a
            // removal is inserted to remember it.
            connection.execute(QStringLiteral("INSERT INTO TABLE_BLOCK_TAG (unique_id, userId, name, action, status) "
                                              "VALUES (?, ?, ?, 2, 0)"),
                               key);
        }
    }
}

// Settles exactly what an accepted upload carried. Each statement also checks the action: if
// "work" was sent as an addition and has since become a removal, nothing matches and the removal
// goes on waiting.
void NoteSyncState::settleUploadedTags(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                       const TagChanges& carried) {
    for (const auto& [name, action] : carried) {
        const QVariantList key{uniqueId, userId, name};
        if (action == 1)
            connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 0 WHERE unique_id = ? AND +userId = ? "
                                              "AND name = ? AND action = 1"),
                               key);
        else if (action == 2)
            connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND "
                                              "name = ? AND action = 2"),
                               key);
    }
}

// Reads the tag changes out of a sent form. Entries without a name are skipped and a missing
// action counts as 1. Text such as "2" becomes 2, and text that is no number becomes 0, which
// settleUploadedTags ignores.
NoteSyncState::TagChanges NoteSyncState::tagChangesOf(const QJsonArray& blockTags) {
    TagChanges changes;
    for (const QJsonValue& value : blockTags) {
        const QJsonObject change = value.toObject();
        const QString name = change.value(QLatin1String("name")).toString();
        // A link's action read back from an older row may be text.
        const QJsonValue action = change.value(QLatin1String("action"));
        if (!name.isEmpty()) changes.append({name, action.isString() ? action.toString().toInt() : action.toInt(1)});
    }
    return changes;
}

// Marks one note's links when a tag is renamed or deleted, so that the change goes out with the
// note. The links must already have their new names. A missing note or one in a new phase is
// passed over.
void NoteSyncState::carryTagChange(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                   const QString& removed, const QString& added) {
    const db::Rows rows = connection.select(
        QStringLiteral("SELECT isUploadSuccess, noteStatus FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? "
                       "LIMIT 1"),
        {uniqueId, userId});
    if (rows.isEmpty() || isNewPhase(phaseOf(fromRow(rows.first())))) return;
    auto linked = [&](const QString& name) {
        return !connection
                    .select(QStringLiteral("SELECT id FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND "
                                           "name = ? LIMIT 1"),
                            {uniqueId, userId, name})
                    .isEmpty();
    };
    if (!added.isEmpty()) {
        // Without a link to the new name this note is not part of the change, so the removal is
        // not recorded either.
        if (!linked(added)) return;
        // Only a settled link is marked; one with action 1 or 2 already has a change of its own.
        connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 1 WHERE unique_id = ? AND +userId = ? "
                                          "AND name = ? AND action = 0"),
                           {uniqueId, userId, added});
    }
    // The old link is gone from the table, so a row with action 2 stands in for it until the
    // removal is settled.
    if (!removed.isEmpty() && !linked(removed))
        connection.execute(QStringLiteral("INSERT INTO TABLE_BLOCK_TAG (unique_id, userId, name, action, status) "
                                          "VALUES (?, ?, ?, 2, 0)"),
                           {uniqueId, userId, removed});
}

// Settles a tag change the service has taken, but only while the note is still being sent. It has
// to run before accepted is recorded, which would put the row in step and make this return early.
// A note changed in the meantime also keeps its actions.
void NoteSyncState::settleTagChange(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                    const QString& removed, const QString& added) {
    const db::Rows rows = connection.select(
        QStringLiteral("SELECT isUploadSuccess, noteStatus FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? "
                       "LIMIT 1"),
        {uniqueId, userId});
    if (rows.isEmpty() || phaseOf(fromRow(rows.first())) != Phase::sendingEdit) return;
    if (!added.isEmpty())
        connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 0 WHERE unique_id = ? AND +userId = ? "
                                          "AND name = ? AND action = 1"),
                           {uniqueId, userId, added});
    if (!removed.isEmpty())
        connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND name = ? "
                                          "AND action = 2"),
                           {uniqueId, userId, removed});
}

// Asks the database, not a note in memory, so it sees a change recorded since the send began. A
// deleted row counts as not sending.
bool NoteSyncState::stillSending(const QString& uniqueId, const QString& userId) {
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT isUploadSuccess, noteStatus FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? "
                       "LIMIT 1"),
        {uniqueId, userId});
    if (rows.isEmpty()) return false;
    const Phase p = phaseOf(fromRow(rows.first()));
    return p == Phase::sendingNew || p == Phase::sendingEdit;
}

namespace {
// A row a send's answer (or a newer form over a send on its way) leaves
// failed holds a change the service lacks; on a steady connection nothing
// else would replay it before the next connection.
void announceIfLeftFailed(NoteSyncState::Columns n, NoteSyncState::Event e, const QString& uniqueId) {
    using E = NoteSyncState::Event;
    // Local changes are left out: an edit during a first upload also ends in uploadFail, but the
    // answer to that send is still to come and makes the announcement.
    const bool answerOrOvertaken = e == E::refused || e == E::accepted || e == E::untouched || e == E::pulledNewer ||
                                   e == E::fieldPulled;
    if (answerOrOvertaken && n.upload == UploadStatusType::uploadFail)
        EventBus::instance().emit(NoteSyncState::sendRefusedEvent(), uniqueId);
}
}  // namespace

// Sets the state of a note in memory and stores nothing. The starting columns are passed
// separately because the note may be the service's form while the state comes from the stored row.
void NoteSyncState::apply(ContentBean& note, Columns from, Event event) {
    const Columns n = next(from, event);
    note.isUploadSuccess = n.upload;
    note.noteStatus = n.pending;
    // Only the two pull events are announced here; for a stored row, record() makes the
    // announcement.
    if (event == Event::pulledNewer || event == Event::fieldPulled) announceIfLeftFailed(n, event, note.uniqueId);
}

// Keyed by column name, so the map can go straight into a row update.
QVariantMap NoteSyncState::values(Columns c) {
    return {{kUpload, int(c.upload)}, {kPending, int(c.pending)}};
}

// Judges the note as passed in, which may be older than its row; stillSending reads the row.
bool NoteSyncState::isSending(const ContentBean& note) {
    const Phase p = phaseOf(note);
    return p == Phase::sendingNew || p == Phase::sendingEdit;
}

// The columns may hold text of older rows, and an expression has no
// affinity: each is read as a number, an empty one as its default.
static_assert(int(UploadStatusType::uploadSuccess) == 2, "the default below");
// Macros, because string literals can only be joined inside QStringLiteral at compile time.
#define PARVOK_UPLOAD "CAST(IFNULL(isUploadSuccess, 2) AS INTEGER)"
#define PARVOK_PENDING "CAST(IFNULL(noteStatus, 0) AS INTEGER)"

// The SQL form of waitingNew: a pending add that is neither being sent nor accepted.
QString NoteSyncState::awaitsUploadSql() {
    return QStringLiteral("(" PARVOK_PENDING " = %1 AND " PARVOK_UPLOAD " IN (%2, %3, %4))")
        .arg(int(A::add))
        .arg(int(U::notUpload))
        .arg(int(U::uploadFail))
        .arg(int(U::syncFail));
}

// The SQL form of waitingEdit. An accepted row with a pending edit matches the first branch, a
// failed one with nothing pending the second. %2 occurs twice, and a single arg() fills both.
QString NoteSyncState::awaitsEditSql() {
    // Not being sent, and neither a new note nor in step (see phaseOf).
    return QStringLiteral("(" PARVOK_UPLOAD " <> %1 AND (" PARVOK_PENDING " NOT IN (%2, %3) OR (" PARVOK_PENDING
                          " = %2 AND " PARVOK_UPLOAD " NOT IN (%4, %5))))")
        .arg(int(U::uploading))
        .arg(int(A::unthing))
        .arg(int(A::add))
        .arg(int(U::uploadSuccess))
        .arg(int(U::syncSuccess));
}

QString NoteSyncState::inStepSql() {
    // See phaseOf: accepted and neither being sent nor holding a change.
    return QStringLiteral("(" PARVOK_UPLOAD " IN (%1, %2) AND " PARVOK_PENDING " IN (%3, %4))")
        .arg(int(U::uploadSuccess))
        .arg(int(U::syncSuccess))
        .arg(int(A::unthing))
        .arg(int(A::add));
}

// As in phaseOf, a row being sent with anything but an add pending is a sent edit.
QString NoteSyncState::sendingEditSql() {
    return QStringLiteral("(" PARVOK_UPLOAD " = %1 AND " PARVOK_PENDING " <> %2)")
        .arg(int(U::uploading))
        .arg(int(A::add));
}

#undef PARVOK_UPLOAD
#undef PARVOK_PENDING

namespace {
// An empty result means there is no such row, which the column defaults would otherwise make look
// like a note in step.
std::optional<NoteSyncState::Columns> storedColumns(db::Connection& connection, const QString& uniqueId,
                                                    const QString& userId) {
    const db::Rows rows = connection.select(
        QStringLiteral("SELECT isUploadSuccess, noteStatus FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? "
                       "LIMIT 1"),
        {uniqueId, userId});
    if (rows.isEmpty()) return std::nullopt;
    return fromRow(rows.first());
}
}  // namespace

// Moves the stored note on by one event, starting from the columns in the database and not from a
// caller's copy. The extra columns go into the same update. Without a row nothing is written and
// the result is empty.
std::optional<NoteSyncState::Columns> NoteSyncState::record(db::Connection& connection, const QString& uniqueId,
                                                            const QString& userId, Event event,
                                                            const QVariantMap& extra) {
    const std::optional<Columns> stored = storedColumns(connection, uniqueId, userId);
    if (!stored) return std::nullopt;
    const Columns n = next(*stored, event);
    QVariantMap set = extra;
    // Inserted after extra, so the computed state wins if extra names the same columns.
    set.insert(values(n));
    DBManager::instance().updateRows(connection, DbTables::noteList, set,
                                     {{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("userId"), userId}});
    announceIfLeftFailed(n, event, uniqueId);
    return n;
}

const QString& NoteSyncState::sendRefusedEvent() {
    static const QString name = QStringLiteral("noteSendRefused");
    return name;
}

namespace {
// Runs one of the recorders in a transaction of its own; a failed store is
// logged and reported as nothing recorded.
template <typename Recorder>
std::optional<NoteSyncState::Columns> recordOutside(const QString& uniqueId, Recorder recorder) {
    // Filled inside the transaction but returned only once that was stored, so a caller does not
    // act on a state the database lacks.
    std::optional<NoteSyncState::Columns> result;
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) { result = recorder(c); });
    if (!stored) {
        LogUtils::e(QStringLiteral("笔记同步状态存储失败 =======> ") + uniqueId);
        return std::nullopt;
    }
    return result;
}
}  // namespace

std::optional<NoteSyncState::Columns> NoteSyncState::record(const QString& uniqueId, const QString& userId, Event event,
                                                            const QVariantMap& extra) {
    return recordOutside(uniqueId, [&](db::Connection& c) { return record(c, uniqueId, userId, event, extra); });
}

std::optional<NoteSyncState::Columns> NoteSyncState::recordTaken(const QString& uniqueId, const QString& userId,
                                                                 Event event, const QVariantMap& extra) {
    return recordOutside(uniqueId, [&](db::Connection& c) { return recordTaken(c, uniqueId, userId, event, extra); });
}

// Records a change the service has already taken. A note that was in step passes through both
// events at once: flagChanged gives sendingEdit and accepted gives synced. With another change
// waiting or on its way, only the event is recorded, since this answer does not cover that change.
std::optional<NoteSyncState::Columns> NoteSyncState::recordTaken(db::Connection& connection, const QString& uniqueId,
                                                                 const QString& userId, Event event,
                                                                 const QVariantMap& extra) {
    const std::optional<Columns> stored = storedColumns(connection, uniqueId, userId);
    if (!stored) return std::nullopt;
    // Has to be read before the first record(), which moves the row out of step.
    const bool wasInStep = phaseOf(*stored) == Phase::inStep;
    std::optional<Columns> result = record(connection, uniqueId, userId, event, extra);
    if (wasInStep) result = record(connection, uniqueId, userId, Event::accepted);
    return result;
}

// Adds bits and leaves the others standing, with null read as 0: marking 4 on a stored 1 gives 5.
void NoteSyncState::markFlags(db::Connection& connection, const QString& uniqueId, const QString& userId, int flags) {
    connection.execute(QStringLiteral("UPDATE TABLE_NOTE_LIST SET pendingFlags = (IFNULL(pendingFlags, 0) | ?) "
                                      "WHERE unique_id = ? AND userId = ?"),
                       {flags, uniqueId, userId});
}

// Clears the given bits whatever the flags now hold; settleFlag also compares the value.
void NoteSyncState::settleFlags(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                int flags) {
    connection.execute(QStringLiteral("UPDATE TABLE_NOTE_LIST SET pendingFlags = (IFNULL(pendingFlags, 0) & ~?) "
                                      "WHERE unique_id = ? AND userId = ?"),
                       {flags, uniqueId, userId});
}

namespace {
// The flag's column as a row reads it: an unset star or to-do is 0, an unset
// status live (1).
QString flagValueSql(NoteSyncState::Flag flag) {
    const QString column = NoteSyncState::flagColumn(flag);
    return QStringLiteral("IFNULL(%1, %2)").arg(column, flag == NoteSyncState::statusFlag ? QStringLiteral("1")
                                                                                         : QStringLiteral("0"));
}
}  // namespace

// Clears the bit only if the row still holds the value that was sent. If a star went out as 1 and
// was taken off before the answer, the row reads 0, nothing matches and the newer change stays
// pending.
void NoteSyncState::settleFlag(db::Connection& connection, const QString& uniqueId, const QString& userId, Flag flag,
                               qint64 carried) {
    connection.execute(QStringLiteral("UPDATE TABLE_NOTE_LIST SET pendingFlags = (IFNULL(pendingFlags, 0) & ~?) "
                                      "WHERE unique_id = ? AND userId = ? AND %1 = ?")
                           .arg(flagValueSql(flag)),
                       {int(flag), uniqueId, userId, carried});
}

// The same comparison as in settleFlag, without a write. A missing row gives false.
bool NoteSyncState::holdsFlag(db::Connection& connection, const QString& uniqueId, const QString& userId, Flag flag,
                              qint64 carried) {
    return !connection
                .select(QStringLiteral("SELECT 1 FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? AND %1 = ? "
                                       "LIMIT 1")
                            .arg(flagValueSql(flag)),
                        {uniqueId, userId, carried})
                .isEmpty();
}

// The mask keeps the three lowest bits, and a missing row has none pending.
int NoteSyncState::pendingFlags(const QString& uniqueId, const QString& userId) {
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT pendingFlags FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? LIMIT 1"),
        {uniqueId, userId});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("pendingFlags")).toInt() & 7;
}

// Puts flags not yet settled back into a service form that is about to replace the stored note, so
// the pull does not undo them.
void NoteSyncState::keepPendingFlags(ContentBean& form, const ContentBean& stored, int flags) {
    if (flags == 0) return;
    if (flags & collectFlag) form.isCollect = stored.isCollect;
    if (flags & todoFlag) form.isTodo = stored.isTodo;
    if (flags & statusFlag) form.status = stored.status;
    // The form now differs from the service's copy and must not count as in step: refused turns it
    // into a failed edit, which goes out again.
    if (isInStep(form)) apply(form, Event::refused);
}

QString NoteSyncState::flagColumn(Flag flag) {
    switch (flag) {
    case collectFlag: return QStringLiteral("is_collect");
    case todoFlag: return QStringLiteral("is_todo");
    case statusFlag: return QStringLiteral("status");
    }
    return QString();
}

// Uses the same defaults as flagValueSql, so a value taken from a note can be compared with its
// row by settleFlag and holdsFlag.
qint64 NoteSyncState::flagValue(const ContentBean& note, Flag flag) {
    switch (flag) {
    case collectFlag: return note.isCollect.value_or(0);
    case todoFlag: return note.isTodo.value_or(0);
    case statusFlag: return note.status.value_or(1);
    }
    return 0;
}

// Converts a copy to its database form and picks out the named columns, for use as the extra
// values of a record call.
QVariantMap NoteSyncState::rowColumns(const ContentBean& note, const QStringList& names) {
    ContentBean copy = note;
    const db::Row row = copy.toDBJson();
    QVariantMap out;
    for (const QString& name : names) out.insert(name, row.value(name));
    return out;
}

// Records an edit of which only the changed part is sent. For a note in step that part is the
// whole change, so edited and sendStarted follow each other and the row ends as sendingEdit. A
// note with other changes only gets edited, because the part alone would not bring the service up
// to date.
std::optional<NoteSyncState::Columns> NoteSyncState::recordPartialEdit(const QString& uniqueId,
                                                                       const QString& userId,
                                                                       const QVariantMap& extra) {
    std::optional<Columns> result;
    DBManager& db = DBManager::instance();
    const bool stored = db.outsideSql([&](db::Connection& c) {
        const db::Rows rows = c.select(
            QStringLiteral("SELECT isUploadSuccess, noteStatus FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? "
                           "LIMIT 1"),
            {uniqueId, userId});
        // Nothing failed here, so a missing note gives an empty result without a log entry.
        if (rows.isEmpty()) return;
        const bool wasInStep = phaseOf(fromRow(rows.first())) == Phase::inStep;
        result = record(c, uniqueId, userId, Event::edited, extra);
        if (wasInStep) result = record(c, uniqueId, userId, Event::sendStarted);
    });
    if (!stored) {
        LogUtils::e(QStringLiteral("笔记同步状态存储失败 =======> ") + uniqueId);
        return std::nullopt;
    }
    return result;
}

// Turns sends cut off by a quit into failed ones, so they are sent again. It has to run before
// this process starts sending for the user, because a live send has the same status and would be
// marked failed too. True also means there was nothing to do.
bool NoteSyncState::recoverInterrupted(const QString& userId) {
    if (userId.isEmpty() || recoveredUsers().contains(userId)) return true;
    DBManager& db = DBManager::instance();
    int count = 0;
    const bool stored = db.outsideSql([&](db::Connection& c) {
        // Starts again at zero with each run of the block, so the logged number fits the run that
        // was stored.
        count = 0;
        const db::Rows rows = c.select(
            QStringLiteral("SELECT unique_id FROM TABLE_NOTE_LIST WHERE userId = ? AND isUploadSuccess = ?"),
            {userId, int(U::uploading)});
        for (const db::Row& row : rows) {
            // A first upload becomes failedNew and an edit failedEdit. This event is not among
            // those announced.
            record(c, row.value(QStringLiteral("unique_id")).toString(), userId, Event::foundUploading);
            ++count;
        }
    });
    if (!stored) {
        LogUtils::e(QStringLiteral("中断发送的笔记恢复失败 =======> ") + userId);
        return false;
    }
    if (count > 0) LogUtils::i(QStringLiteral("中断发送的笔记已恢复待发送 ：") + QString::number(count));
    // Noted only after the store succeeded, so a failed recovery is tried again on the next call.
    recoveredUsers().insert(userId);
    return true;
}

// Makes the next recoverInterrupted search the rows again for each user, so it must not be
// followed by that call while sends are running.
void NoteSyncState::forgetRecovered() { recoveredUsers().clear(); }
