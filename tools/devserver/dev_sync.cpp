/*
 * Applies the note, tag and account changes that arrive as WebSocket frames to the DevStore, so
 * that later pulls return them. install() binds one handler per event; a handler unpacks the
 * frame's request, reads the current server time and branches by event to an upload, a note
 * update, an account change or a tag change. Notes are read out as JSON objects, altered as copies
 * and written back whole, so a change lasts only once putNote runs. Tag names are stored after the
 * note that carries them. cue() is separate: it sends a push frame without touching the store.
 */
#include "dev_sync.h"

#include "dev_server.h"
#include "push_fanout.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QSet>

namespace {

// Arrays and objects become compact JSON text, while a string passes through unchanged, so content
// already sent as text is not encoded twice. Numbers, booleans, null and a missing value all give
// an empty string.
QString compactText(const QJsonValue& v) {
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return v.toString();
}

// The request may come as a JSON object or as a string holding one. Text that does not parse to an
// object yields an empty object, so the handlers then see every field as missing and fall back to
// their defaults.
QJsonObject requestOf(const QJsonObject& frame) {
    const QJsonValue r = frame.value(QStringLiteral("request"));
    if (r.isObject()) return r.toObject();
    return QJsonDocument::fromJson(r.toString().toUtf8()).object();
}

// Scans all of the user's notes: since 0 and offset 0 with a limit of 1 << 30 (1073741824) amount
// to no paging. Status is not checked here, so a tombstone can be returned and callers must test
// deletedForGood() themselves. The result is a copy.
std::optional<QJsonObject> storedNote(DevStore& store, const QString& userId, const QString& uniqueId) {
    for (const QJsonValue& v : store.notes(userId, 0, 0, 1 << 30)) {
        if (v.toObject().value(QStringLiteral("unique_id")).toString() == uniqueId) return v.toObject();
    }
    return std::nullopt;
}

// A note deleted for good stays as a tombstone (status -1), so that pulls
// tell the other devices; the service holds the note no longer.
bool deletedForGood(const QJsonObject& note) { return note.value(QStringLiteral("status")).toInt(1) == -1; }

// An attachment as the note pull carries it.
QJsonObject pulledMedium(const QJsonObject& a) {
    QJsonObject m;
    // A string "file_id" wins; otherwise "id" is used. applyUpdate() matches attachments by this
    // normalised value, so both spellings meet the same entry.
    m.insert("file_id", a.value("file_id").isString() ? a.value("file_id") : a.value("id"));
    for (const char* key : {"name", "size", "url", "duration", "path"}) {
        if (a.contains(QLatin1String(key))) m.insert(QLatin1String(key), a.value(QLatin1String(key)));
    }
    return m;
}

// Applies the changes in order on top of the tags the note has. Action 2 removes a name, anything
// else adds it, and a missing action counts as 1. With tags [a, b], the changes b/2, c and a give
// [a, c]: the second a is not duplicated.
void applyTagChanges(QJsonObject& note, const QJsonArray& blockTags) {
    QStringList tags;
    for (const QJsonValue& t : note.value("tags").toArray()) tags << t.toString();
    for (const QJsonValue& v : blockTags) {
        const QJsonObject change = v.toObject();
        const QString name = change.value("name").toString();
        if (name.isEmpty()) continue;
        if (change.value("action").toInt(1) == 2) {
            tags.removeAll(name);
        } else if (!tags.contains(name)) {
            tags << name;
        }
    }
    note.insert("tags", QJsonArray::fromStringList(tags));
}

// Replaces the whole quote list, so an empty array clears it. The note must already hold its
// "unique_id", since each link copies it as the quoting side.
void applyQuotes(QJsonObject& note, const QJsonArray& quotes) {
    QJsonArray out;
    for (const QJsonValue& v : quotes) {
        out.append(QJsonObject{{"unique_id", note.value("unique_id")},
                               {"quote_unique_id", v.toObject().value("quote_unique_id")}});
    }
    note.insert("block_quotes", out);
}

// Existing rows are left alone because writing them again would replace their create_time and any
// is_pinned value with a bare new tag. Each added name also joins the known set, so a name
// repeated within the note is written once.
void keepTagsOf(DevStore& store, const QString& userId, const QJsonObject& note, qint64 now) {
    QSet<QString> known;
    for (const QJsonValue& v : store.tags(userId, 0, 0, 1 << 30)) known.insert(v.toObject().value("name").toString());
    for (const QJsonValue& t : note.value("tags").toArray()) {
        const QString name = t.toString();
        if (name.isEmpty() || known.contains(name)) continue;
        store.putTag(userId, QJsonObject{{"name", name}, {"create_time", now}, {"update_time", now}});
        known.insert(name);
    }
}

}  // namespace

// Builds the note from scratch, with nothing carried over from an earlier copy. A missing status
// becomes 1 and missing flags become 0. create_time is the sender's, but update_time is the
// server's, the value pulls filter on.
QJsonObject DevSync::pulledNote(const QJsonObject& req, qint64 now) {
    QJsonObject note{{"unique_id", req.value("unique_id")},
                     {"content", compactText(req.value("content"))},
                     {"type", req.value("type")},
                     {"status", req.value("status").toInt(1)},
                     {"is_collect", req.value("is_collect").toInt()},
                     {"is_todo", req.value("is_todo").toInt()},
                     {"todo_time", req.value("todo_time").toString()},
                     {"create_time", req.value("create_time")},
                     {"update_time", now}};
    if (req.contains("parent_id")) note.insert("parent_id", req.value("parent_id"));
    if (req.contains("attr")) note.insert("attr", compactText(req.value("attr")));
    QJsonArray media;
    for (const QJsonValue& a : req.value("attachment").toArray()) media.append(pulledMedium(a.toObject()));
    note.insert("attachment", media);
    // The note has no tags yet, so only the additions among the changes leave a trace.
    applyTagChanges(note, req.value("block_tags").toArray());
    applyQuotes(note, req.value("quotes").toArray());
    return note;
}

namespace {

// Changes the caller's copy only; the caller stores it. Tags and attachments are merged as
// changes, whereas content, type, attr and quotes replace what was there. Fields the request
// leaves out keep their stored value, apart from quotes when content is sent.
void applyUpdate(QJsonObject& note, const QString& event, const QJsonObject& req, qint64 now) {
    note.insert("update_time", now);
    if (event == QLatin1String("update_status") || event == QLatin1String("update_collect") ||
        event == QLatin1String("update_todo")) {
        // These three events touch nothing but the flags and status, and return before the text,
        // tag and attachment steps. Any of the three fields present is taken, whichever of the
        // events brought it.
        for (const char* key : {"status", "is_collect", "is_todo"}) {
            if (req.contains(QLatin1String(key))) note.insert(QLatin1String(key), req.value(QLatin1String(key)));
        }
        return;
    }
    // The whole-note update carries the note's flags and status as well.
    if (event == QLatin1String("update_block")) {
        for (const char* key : {"status", "is_collect", "is_todo"}) {
            if (req.contains(QLatin1String(key))) note.insert(QLatin1String(key), req.value(QLatin1String(key)).toInt());
        }
    }
    if (req.contains("content")) note.insert("content", compactText(req.value("content")));
    if (req.contains("type")) note.insert("type", req.value("type"));
    if (req.contains("attr")) note.insert("attr", compactText(req.value("attr")));
    // A save carries the note's whole new text and "quotes" only while the
    // text quotes notes: a text without them has lost its quotes.
    if (req.contains("quotes") || req.contains("content")) applyQuotes(note, req.value("quotes").toArray());
    applyTagChanges(note, req.value("block_tags").toArray());
    if (req.contains("attachment")) {
        // Each change first drops the entry with its file id, then appends the new form unless the
        // action is 2. From [f1, f2], the changes f1 with action 2 and f3 give [f2, f3]; sending
        // f2 again replaces it and moves it to the end.
        QJsonArray media = note.value("attachment").toArray();
        for (const QJsonValue& v : req.value("attachment").toArray()) {
            const QJsonObject change = v.toObject();
            const QString fileId = pulledMedium(change).value("file_id").toString();
            // Runs backwards because removeAt() shifts the later entries down, which would make a
            // forward loop skip one.
            for (qsizetype i = media.size() - 1; i >= 0; --i) {
                if (media.at(i).toObject().value("file_id").toString() == fileId) media.removeAt(i);
            }
            if (change.value("action").toInt() != 2) media.append(pulledMedium(change));
        }
        note.insert("attachment", media);
    }
}

// Whether a Delta operation is plain text (no type, or "text").
bool isTextOp(const QJsonObject& op) {
    const QString type = op.value("attributes").toObject().value("type").toString();
    return type.isEmpty() || type == QLatin1String("text");
}

}  // namespace

// A tag is typed as "#name" and a space: a removed tag item takes the space
// after it (past the empty text items the editor leaves around a tag), as the
// client removes one, so the service's text and a device's end alike.
QJsonArray DevSync::renameTagItems(const QJsonArray& ops, const QString& oldName, const QString& newName) {
    // Builds a new list and leaves the input as it was. Removing "old" from the items tag "#old",
    // "", " hi" gives "", "hi": the tag goes, the empty item stays and the space is cut from the
    // text.
    QJsonArray out;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        QJsonObject op = ops.at(i).toObject();
        const bool isTag = op.value("attributes").toObject().value("type").toString() == QLatin1String("tag");
        // The whole insert must equal "#" plus the old name, so "#older" is untouched when "old"
        // is renamed, and so is "#old" typed as plain text.
        if (!isTag || op.value("insert").toString() != QLatin1Char('#') + oldName) {
            out.append(op);
            continue;
        }
        if (!newName.isEmpty()) {
            // Only the text changes; the item keeps its attributes and so remains a tag.
            op.insert("insert", QLatin1Char('#') + newName);
            out.append(op);
            continue;
        }
        qsizetype next = i + 1;
        while (next < ops.size() && isTextOp(ops.at(next).toObject()) &&
               ops.at(next).toObject().value("insert").toString().isEmpty())
            ++next;
        // Nothing but empty text items follows the tag, so there is no space to take. They are
        // kept and the list is finished.
        if (next >= ops.size()) {
            for (qsizetype k = i + 1; k < ops.size(); ++k) out.append(ops.at(k));
            break;
        }
        QJsonObject after = ops.at(next).toObject();
        const QString text = after.value("insert").toString();
        // No space follows directly, so only the tag itself is dropped. The loop goes on at i + 1,
        // which copies the empty items and lets a tag standing next be examined in its turn.
        if (!isTextOp(after) || !text.startsWith(QLatin1Char(' '))) continue;
        for (qsizetype k = i + 1; k < next; ++k) out.append(ops.at(k));
        // An item holding just the space would be left empty, so it is dropped altogether.
        if (text.size() > 1) {
            after.insert("insert", text.mid(1));
            out.append(after);
        }
        // Everything up to and including the item at next has been handled; the loop's ++i then
        // moves past it.
        i = next;
    }
    return out;
}

namespace {

// Stored notes hold their content as JSON text, so it is parsed, rewritten by the array version
// and turned back into text.
QString renameTagItems(const QString& content, const QString& oldName, const QString& newName) {
    return compactText(DevSync::renameTagItems(QJsonDocument::fromJson(content.toUtf8()).array(), oldName, newName));
}

// Handles "manager_tag", "update_tag" and "delete_tag". The first writes a single tag row; the
// other two drop the old row and then walk all the user's notes to bring their text and tag lists
// into line.
void applyTagRequest(DevStore& store, const QString& userId, const QString& event, const QJsonObject& req,
                     qint64 now) {
    if (event == QLatin1String("manager_tag")) {
        store.putTag(userId, QJsonObject{{"name", req.value("name")},
                                         {"is_pinned", req.value("is_pinned").toInt()},
                                         {"create_time", req.value("create_time")},
                                         {"update_time", now}});
        return;
    }
    const bool rename = event == QLatin1String("update_tag");
    const QString oldName = req.value(rename ? "old_name" : "name").toString();
    // The old name is gone for good: later pulls no longer serve it.
    store.removeTag(userId, oldName);
    if (rename) {
        store.putTag(userId, QJsonObject{{"name", req.value("new_name")}, {"create_time", now}, {"update_time", now}});
    }
    // The sender rewrote the tag's items in each note's text and sends the
    // notes' new text along; a note kept with its old text would bring
    // "#old" back at the next pull.
    QHash<QString, QJsonValue> rewritten;
    // Indexes the sender's new texts by note id. Items without a string id or without content are
    // passed over, and those notes are treated as unknown to the sender.
    for (const QJsonValue& v : req.value("block_content").toArray()) {
        const QJsonObject item = v.toObject();
        if (item.value("unique_id").isString() && item.contains("content"))
            rewritten.insert(item.value("unique_id").toString(), item.value("content"));
    }
    for (const QJsonValue& v : store.notes(userId, 0, 0, 1 << 30)) {
        QJsonObject note = v.toObject();
        // Neither renamed nor binned back out of its grave.
        if (deletedForGood(note)) continue;
        QStringList tags;
        for (const QJsonValue& t : note.value("tags").toArray()) tags << t.toString();
        const auto text = rewritten.constFind(note.value("unique_id").toString());
        if (text != rewritten.constEnd()) {
            note.insert("content", compactText(*text));
            note.insert("update_time", now);
        }
        // The sender may have rewritten a note whose tag list lacks the old name; its new text is
        // still saved. Notes with neither the tag nor a new text are not written, so their
        // update_time stays and pulls do not see them as changed.
        if (!tags.contains(oldName)) {
            if (text != rewritten.constEnd()) store.putNote(userId, note);
            continue;
        }
        // A note the sender did not know yet gets its tag items rewritten
        // here, as every client does on the push.
        if (text == rewritten.constEnd())
            note.insert("content", renameTagItems(note.value("content").toString(), oldName,
                                                  rename ? req.value("new_name").toString() : QString()));
        tags.removeAll(oldName);
        // A note may carry the new name already (an edit sent before the rename).
        if (rename && !tags.contains(req.value("new_name").toString())) tags << req.value("new_name").toString();
        note.insert("tags", QJsonArray::fromStringList(tags));
        // Deleting a tag also sets status 2 on the notes that carried it, unless is_only_delete is
        // non-zero. A rename leaves the status alone.
        if (!rename && req.value("is_only_delete").toInt() == 0) note.insert("status", 2);
        note.insert("update_time", now);
        store.putNote(userId, note);
    }
}

// Reads the account, overlays the fields sent and writes it back, so an absent field keeps its
// value while an empty string overwrites it. An unknown user is ignored without an error.
void applyUserInfo(DevStore& store, const QString& userId, const QJsonObject& req) {
    auto user = store.user(userId);
    if (!user) return;
    if (req.contains("avatar")) user->avatar = req.value("avatar").toString();
    if (req.contains("name")) user->userName = req.value("name").toString();
    store.putUser(*user);
}

}  // namespace

namespace DevSync {

void keepNoteTags(DevStore& store, const QString& userId, const QJsonObject& note, qint64 now) {
    keepTagsOf(store, userId, note, now);
}

// The handlers hold the server by reference and must not run after it is gone. Each has its own
// copy of the event name, since one lambda body serves all ten events.
void install(DevServer& server) {
    static const QStringList events{"upload_block", "update_block",  "update_content", "update_status",
                                    "update_collect", "update_todo", "manager_tag",   "update_tag",
                                    "delete_tag",    "update_user_info"};
    for (const QString& event : events) {
        server.ws().setEventHandler(event, [&server, event](const QString& userId, const QJsonObject& frame) {
            DevStore& store = server.store();
            const QJsonObject req = requestOf(frame);
            const qint64 now = Clock::instance().nowSeconds();
            const QString uniqueId = req.value("unique_id").toString();
            if (event == QLatin1String("upload_block")) {
                // A tombstone refuses a new upload under its id; storing it would revive a note
                // that was deleted for good. Any other note already held is simply replaced.
                if (const auto held = storedNote(store, userId, uniqueId); held && deletedForGood(*held))
                    return QJsonObject{{"code", 423}, {"message", QStringLiteral("笔记已删除")}};
                const QJsonObject note = pulledNote(req, now);
                store.putNote(userId, note);
                keepTagsOf(store, userId, note, now);
                // The sender keeps the server's update time of its note.
                const QJsonObject stored{{"unique_id", uniqueId}, {"update_time", double(now)}};
                return QJsonObject{{"content", QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))}};
            } else if (event.startsWith(QLatin1String("update_")) && event != QLatin1String("update_tag") &&
                       event != QLatin1String("update_user_info")) {
                auto note = storedNote(store, userId, uniqueId);
                if (note && deletedForGood(*note)) {
                    // Deleting it for good again is done already; any other
                    // change would bring it back.
                    if (event == QLatin1String("update_status") && req.value("status").toInt() == -1)
                        return QJsonObject{};
                    // From here a tombstone is treated like a note that was not found, so both get
                    // the 404.
                    note.reset();
                }
                if (!note) return QJsonObject{{"code", 404}, {"message", QStringLiteral("笔记不存在")}};
                applyUpdate(*note, event, req, now);
                store.putNote(userId, *note);
                keepTagsOf(store, userId, *note, now);
            } else if (event == QLatin1String("update_user_info")) {
                applyUserInfo(store, userId, req);
            } else {
                applyTagRequest(store, userId, event, req, now);
            }
            return QJsonObject{};
        });
    }
}

// Content that is an array or object goes into the frame as JSON text. An absent message stays
// distinct from an empty one, as the optional is handed on unchanged.
void cue(DevServer& server, const QString& event, const QJsonValue& content, const QString& requestId,
         const std::optional<QString>& message) {
    const QJsonObject frame = PushFanout::pushFrame(event, compactText(content), requestId, message);
    server.ws().sendRaw(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void cue(DevServer& server, const QString& event, const QJsonValue& content) {
    cue(server, event, content, QString(), QString::number(Clock::instance().nowSeconds()));
}

}  // namespace DevSync
