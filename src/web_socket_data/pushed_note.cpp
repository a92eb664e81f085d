/*
 * Builds a note from pushed JSON. The content is first cut down to fixed sets of note and media
 * keys, then parsed, given its owner and marked as in step; a separate step carries over the file
 * paths known only to the stored copy.
 */
#include "web_socket_data/pushed_note.h"

#include "offline/note_sync_state.h"

#include <QJsonArray>
#include <QSet>

namespace {

const QSet<QString>& noteKeys() {
    static const QSet<QString> keys{"unique_id", "type",        "content",   "attr",      "status",     "is_collect",
                                    "is_todo",   "create_time", "update_time", "parent_id", "attachment"};
    return keys;
}

const QSet<QString>& mediaKeys() {
    static const QSet<QString> keys{"id",       "file_id",       "name",        "size",     "url",
                                    "path",     "duration",      "file_duration", "create_time", "meta_info"};
    return keys;
}

QJsonObject only(const QJsonObject& object, const QSet<QString>& keys) {
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (keys.contains(it.key())) out.insert(it.key(), it.value());
    return out;
}

}  // namespace

namespace PushedNote {

QJsonObject wireOnly(const QJsonObject& content) {
    QJsonObject out = only(content, noteKeys());
    const QJsonValue attachment = out.value("attachment");
    // An attachment that is not a list passes through unchanged, as do list items that are not
    // objects.
    if (attachment.isArray()) {
        QJsonArray media;
        for (const QJsonValue& item : attachment.toArray())
            media.append(item.isObject() ? QJsonValue(only(item.toObject(), mediaKeys())) : item);
        out.insert("attachment", media);
    }
    return out;
}

ContentBean read(const QJsonObject& content, const QString& userId) {
    ContentBean note = ContentBean::fromJson(wireOnly(content));
    // The key filter lets no user id through, so the owner comes from the caller and not from the
    // push.
    note.userId = userId;
    // The service's own form of the note: in step.
    note.isUploadSuccess.reset();
    NoteSyncState::apply(note, NoteSyncState::Event::pulledNewer);
    return note;
}

void keepLocalFiles(ContentBean& pushed, const ContentBean& stored) {
    for (Media& media : pushed.attachment) {
        for (const Media& old : stored.attachment) {
            // Media without an id are skipped, since two empty ids would match and hand one file's
            // paths to another. A pushed item with no stored match keeps its own paths.
            if (media.id.isEmpty() || old.id != media.id) continue;
            media.locationPath = old.locationPath;
            media.locationThumbPath = old.locationThumbPath;
        }
    }
}

}  // namespace PushedNote
