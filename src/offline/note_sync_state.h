#pragma once

#include "beans/content_bean.h"
#include "beans/note_enums.h"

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
        foundUploading,  // found half-sent when the user's data is opened
        pulledNewer,     // the service's newer form was written over it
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
    static void apply(ContentBean& note, Event event);
    // The columns as a row's values.
    static QVariantMap values(Columns columns);

    // The service has never accepted the note: its changes stay here and go
    // out with its first upload.
    static bool isNew(const ContentBean& note) { return isNewPhase(phaseOf(note)); }
    static bool isNewPhase(Phase phase) { return phase == Phase::waitingNew || phase == Phase::sendingNew; }
    static bool isSending(const ContentBean& note);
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
    static std::optional<Columns> recordPartialEdit(const QString& uniqueId, const QString& userId);

    // Every row of the user left half-sent (a quit or sign-out during a send)
    // becomes replayable again. Runs once per user and process, before
    // anything of theirs is sent; false when the write failed.
    static bool recoverInterrupted(const QString& userId);
    // Sign-out: the next sign-in recovers again.
    static void forgetRecovered();
};
