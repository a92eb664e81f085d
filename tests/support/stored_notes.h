#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"

#include <QString>
#include <QVariantMap>

namespace test {

// Signs `userId` in, as the client finds a user after the sign-in (the user
// record and the key-value store's "userId"), and opens the user's notes
// database at `root`/notes.db; false when it cannot be opened. Call it in
// SetUp after the data root is made, as ASSERT_TRUE(signInWithNotes(...)).
bool signInWithNotes(const QString& root, const QString& userId);
// Its undoing for TearDown: closes the database and forgets the user.
void signOutOfNotes();

// Stores a plain text note of `userId` straight into the notes table (no
// sender sees it), created a minute before its update time, and returns it.
// A failed insert fails the calling test.
ContentBean storeTextNote(const QString& uniqueId, const QString& userId, qint64 status, qint64 updateTime,
                          const QString& parentId = {});

// The columns of a note of `userId` in step with the service (uploaded, no
// change pending), created and updated at 1690000000, `content` its JSON
// text; `fields` replace or add columns.
QVariantMap inStepNoteRow(const QString& uniqueId, const QString& userId, const QString& content,
                          const QVariantMap& fields = {});

// Stores a tag row of `userId` straight into the tag table, created and
// updated at `time`, with its pending change `action` and its send state.
// A failed insert fails the calling test.
void storeTag(const QString& name, const QString& userId, qint64 action, UploadStatusType state, qint64 time,
              const QString& originalName = {});

}  // namespace test
