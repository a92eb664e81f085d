#pragma once

#include "beans/content_bean.h"
#include "constants/note_enums.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace db {
class Connection;
}

// The one place that decides a note's sync state: whether the service holds
// the note as it is here, whether a change of it still has to go out, and
// whether a send of it is on its way. The state lives in two stored columns
// (isUploadSuccess, noteStatus) whose values stay what stored files and the
// service know; every writer of those columns goes through next().
//
// The rule behind the table: a change is only "in step" once a send that
// carried it was accepted. A reply for a send that no longer matches the row
// (the note changed while it was out) leaves the change pending, and every
// refused or unanswered send leaves it pending, so a replay sends it again.
class NoteSyncState {
public:
    NoteSyncState() = delete;

    // What the two columns say, read leniently (stored rows of any age).
    enum class Phase {
        waitingNew,   // never accepted by the service; the upload replay sends it
        sendingNew,   // its first upload is on its way
        inStep,       // the service holds the note as it is here
        waitingEdit,  // the service holds an older form; the edit replay sends it
        sendingEdit,  // a change of it is on its way
    };

    enum class Event {
        created,         // written here for the first time
        edited,          // its content, type or files changed here
        flagChanged,     // star, to-do or to-end changed here
        tagsChanged,     // a tag operation the service also applies changed its text (and is being sent)
        sendStarted,     // a sender that sends the whole note claimed it
        accepted,        // the service answered 200 to a send of it
        refused,         // any other answer, or none
        foundUploading,  // found half-sent when the user's data is opened (the send may have landed)
        untouched,       // answered that the service left the note as it was (423)
        pulledNewer,     // the service's newer form, pulled or pushed, was written over it
        fieldPulled,     // the service's newer star, to-do or status alone was written over it
        deleted,         // moved to the recycle bin
        restored,        // taken out of the recycle bin
    };

    struct Columns {
        UploadStatusType upload = UploadStatusType::uploadSuccess;
        BlockActiveType pending = BlockActiveType::unthing;
        bool operator==(const Columns&) const = default;
    };

    static Phase phaseOf(Columns columns);
    static Columns columnsOf(const ContentBean& note);
    static Phase phaseOf(const ContentBean& note) { return phaseOf(columnsOf(note)); }

    // The table.
    static Columns next(Columns columns, Event event);
    // The note's columns moved on by the event.
    static void apply(ContentBean& note, Event event) { apply(note, columnsOf(note), event); }
    // The note takes `from` moved on by the event (a pulled or pushed form
    // over the stored row's state).
    static void apply(ContentBean& note, Columns from, Event event);
    // The columns as a row's values.
    static QVariantMap values(Columns columns);

    // The service has never accepted the note: its changes stay here and go
    // out with its first upload.
    static bool isNew(const ContentBean& note) { return isNewPhase(phaseOf(note)); }
    static bool isNewPhase(Phase phase) { return phase == Phase::waitingNew || phase == Phase::sendingNew; }
    static bool isSending(const ContentBean& note);
    // A new note none of whose sends went out: the service cannot hold it.
    // One whose first upload failed or was cut off may be held there.
    static bool neverSent(const ContentBean& note) {
        return awaitsUpload(note) && columnsOf(note).upload == UploadStatusType::notUpload;
    }
    static bool isInStep(const ContentBean& note) { return phaseOf(note) == Phase::inStep; }
    // What each replay selects: new notes for "upload_block", held notes
    // with a pending change for "update_content" / "update_block".
    static bool awaitsUpload(const ContentBean& note) { return phaseOf(note) == Phase::waitingNew; }
    static bool awaitsEdit(const ContentBean& note) { return phaseOf(note) == Phase::waitingEdit; }
    // The same as SQL conditions on TABLE_NOTE_LIST (no parameters).
    static QString awaitsUploadSql();
    static QString awaitsEditSql();
    // A held note whose change is on its way (sendingEdit).
    static QString sendingEditSql();
    // The service holds the note as it is here (inStep).
    static QString inStepSql();

    // Whether the service's form of a note, pulled or pushed and stamped
    // `serviceTime`, replaces the stored row stamped `storedTime`. A newer
    // form does. One just as new does only while the row holds no change of
    // its own: the service stamps a send when it takes it, so a copy stamped
    // as a pending row is at best that row's own older send (see outgrown).
    // Rows are stamped in the service's time as this device knows it
    // (Clock::serviceSeconds); a stamp beyond `serviceNow`, the latest time
    // the service can have now, was made while this clock ran ahead of what
    // it had learnt (it jumped since the service last told its time), and
    // counts as made at `serviceNow`.
    static bool serviceFormReplaces(Columns stored, qint64 storedTime, qint64 serviceTime, qint64 serviceNow);

    // Whether the service's form of a note whose change waits here (not
    // being sent) is that change itself: the service took a send of it
    // whose answer was lost or said it failed. Sent again, it would land as
    // a new change of the note and could cross the other device's; the row
    // is in step instead. Compared is what an edit's send carries: the
    // text, type, parent, status, star, to-do, the tags and the files (a
    // file still to be uploaded or removed is a difference).
    static bool holdsWaitingChange(db::Connection& connection, const QString& userId, const ContentBean& serviceForm);

    // A send of the note was answered (or not) after the row stopped being
    // that send's: the user changed the note again, or the service's newer
    // form was pulled or pushed over it. The service may hold what went out
    // from `serviceTime` on (the reply's time, or now when no reply told),
    // and that older form must not come back: the row's update time becomes
    // at least `serviceTime`, so no pull of that copy replaces it, and the
    // replay sends the row as it now is. Throws when the write fails.
    static void outgrown(db::Connection& connection, const QString& uniqueId, const QString& userId,
                         qint64 serviceTime);

    // Tag changes of ours the note's links carry while the tag's own change
    // is still to send (see carryTagChange): renames as (removed, added)
    // pairs, removals of the tag alone as (removed, empty).
    using CarriedChanges = QList<QPair<QString, QString>>;

    // The service's form was written over a note whose tag links still hold
    // changes of ours (action 1 added, 2 removed), before that form's own
    // tag changes are applied. Changes that only waited are dropped: the
    // service's tags are the links without them. But a waiting change may
    // have reached the service while no answer said so (a lost reply, a 500
    // after the change), and a form made on it carries its tags as items of
    // its text: when the form's text is known (`formText`), it settles each
    // waiting change, a tag it carries linked in step, one it lacks gone.
    // While a send carrying them was on its way, the service ends with them
    // applied to that form (the send lands after it, or the form was made on
    // it), so the row's next send gives the service the tags of the form the
    // row holds: an added tag the form's text lacks is to be removed again, a
    // removed one it carries added again, and one the form agrees on is in
    // step. Without the text each is turned round. The links of `carried`
    // changes stay as they are (see carriedTagChanges).
    static void overtakeTagChanges(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                   Phase before, const CarriedChanges& carried = {},
                                   const std::optional<QList<ContentItem>>& formText = std::nullopt);

    // The same for a pull, which replaces a note's links by the service's
    // form whole: the tag changes of a send on its way, read before, and
    // turned round against the new links after (an added tag the form lacks
    // is kept as removed, a removed one the form has as added).
    using TagChanges = QList<QPair<QString, int>>;  // name, action (1 added, 2 removed)
    static TagChanges tagChangesInFlight(db::Connection& connection, const QString& uniqueId, const QString& userId);
    static void turnRound(db::Connection& connection, const QString& uniqueId, const QString& userId,
                          const TagChanges& inFlight);
    // The service took a new note's upload carrying `carried`: those links
    // are in step. A link changed after the upload went (the user's edit, or
    // a push turning the upload's change round) still goes out.
    static void settleUploadedTags(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                   const TagChanges& carried);
    // The tag changes an upload's "block_tags" carry.
    static TagChanges tagChangesOf(const QJsonArray& blockTags);

    // The carried changes of the note (read before a newer form is written
    // over it). A rename or removal is a change of the tag, not of the note:
    // the other device's form, made before it knew of it, still gets it, so
    // its links stay (neither dropped nor turned round) and the form is
    // moved on by it (moveOn: its tag items and tags of the removed name take
    // the added one, or go when none is added; true when that changed the
    // form). The row then goes out as an edit. A removal counts while its
    // tag row still waits to go as "delete_tag" (the row goes once the
    // service took it); a deletion with the notes is not moved on here.
    static CarriedChanges carriedTagChanges(db::Connection& connection, const QString& uniqueId,
                                            const QString& userId);
    static bool moveOn(ContentBean& form, const CarriedChanges& changes);

    // A tag rename (`removed` to `added`) or removal (`added` empty) that
    // rewrote the note's text here, written when the change is (its request
    // may be cut off by a quit) and kept while the service has not taken it:
    // the rewritten text waits for the edit replay, and an edit carries only
    // the tag links it changes, so the note's links carry the change (the
    // added name as added, the removed one as removed). A note the service never had goes out whole with its
    // links and is left as it is, and so is one that no longer holds the
    // added name (a newer form came over it).
    static void carryTagChange(db::Connection& connection, const QString& uniqueId, const QString& userId,
                               const QString& removed, const QString& added);

    // The tag change a note's links carried (see carryTagChange) reached the
    // service with the request that claimed the note, which is still the
    // row's send: the links are in step again. A row no longer being sent
    // (edited, or a newer form turned its links round) keeps them.
    static void settleTagChange(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                const QString& removed, const QString& added);

    // Whether the stored row is still being sent: false once it was
    // overtaken (see outgrown), or is gone.
    static bool stillSending(const QString& uniqueId, const QString& userId);

    // Announced on the event bus whenever a send's answer (refused,
    // unanswered, or accepted after the row changed) or the service's newer
    // form over a send on its way leaves a note failed: the change waits for
    // a replay, which the notes page runs again a while later on the same
    // connection.
    static const QString& sendRefusedEvent();

    // Reads the note's stored columns, moves them on by the event and writes
    // them with `extra` in one statement; the new columns, none when the row
    // is missing or the write failed.
    static std::optional<Columns> record(const QString& uniqueId, const QString& userId, Event event,
                                         const QVariantMap& extra = {});
    static std::optional<Columns> record(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                         Event event, const QVariantMap& extra = {});

    // A change of the stored note is about to go out in a request that
    // carries only part of the note ("update_content" of a tick or a
    // transcript): the edit is recorded, and the send is claimed only when
    // the note was in step before it (else the request is not the whole
    // pending change, and its reply cannot mark the note in step).
    // `extra` holds the changed columns, written with the state.
    static std::optional<Columns> recordPartialEdit(const QString& uniqueId, const QString& userId,
                                                    const QVariantMap& extra = {});

    // A change of the stored note that its own request already carried to
    // the service (a 200 came before it was written here): recorded with
    // `extra`, and in step again when the note was in step before. A note
    // with a change of its own still to send (or on its way) keeps it
    // pending, now with this change in it, so a replay crossing the request
    // cannot send the older form over it.
    static std::optional<Columns> recordTaken(const QString& uniqueId, const QString& userId, Event event,
                                              const QVariantMap& extra = {});
    static std::optional<Columns> recordTaken(db::Connection& connection, const QString& uniqueId,
                                              const QString& userId, Event event, const QVariantMap& extra = {});

    // Flag changes of a held note that wait for their own request (star,
    // to-do, status: "update_collect", "update_todo", "update_status"). An
    // edit carries no flag a peer applies, so a flag changed while an edit
    // of the note waits goes once that edit is answered, by its own request.
    enum Flag { collectFlag = 1, todoFlag = 2, statusFlag = 4 };
    static void markFlags(db::Connection& connection, const QString& uniqueId, const QString& userId, int flags);
    // The service took these flags' requests.
    static void settleFlags(db::Connection& connection, const QString& uniqueId, const QString& userId, int flags);
    // The service took a request of the flag carrying `carried`. The flag
    // settles only while the row still holds that value: changed again
    // while the request was out, the newer value still has to go.
    static void settleFlag(db::Connection& connection, const QString& uniqueId, const QString& userId, Flag flag,
                           qint64 carried);
    // Whether the row holds `carried` as the flag's value (a missing row
    // holds nothing).
    static bool holdsFlag(db::Connection& connection, const QString& uniqueId, const QString& userId, Flag flag,
                          qint64 carried);
    static int pendingFlags(const QString& uniqueId, const QString& userId);
    // A pulled or pushed form lacks the flag changes still waiting for their
    // own request (an edit's answer may be lost, and an edit carries none):
    // it keeps the stored row's values of those, and a form that would be
    // in step stays out of it, so the replay still sends them.
    static void keepPendingFlags(ContentBean& form, const ContentBean& stored, int flags);
    // The column a flag's request carries ("is_collect", "is_todo", "status").
    static QString flagColumn(Flag flag);
    // The note's value of the flag (an unset star or to-do is 0, an unset
    // status live).
    static qint64 flagValue(const ContentBean& note, Flag flag);

    // The named columns of the note's row form: what a writer that changed
    // only those writes, so a listed copy never puts older columns back.
    static QVariantMap rowColumns(const ContentBean& note, const QStringList& names);

    // Every row of the user left half-sent (a quit or sign-out during a send)
    // becomes replayable again. Runs once per user and process, before
    // anything of theirs is sent; false when the write failed.
    static bool recoverInterrupted(const QString& userId);
    // Sign-out: the next sign-in recovers again.
    static void forgetRecovered();
};
