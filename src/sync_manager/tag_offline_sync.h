#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"

#include <QList>
#include <QObject>
#include <optional>

class TagSendSync;
namespace db {
class Connection;
}

// Replays the tag changes the server does not have yet. Every tag row keeps
// its pending change in `action` and its sync state in `sendState`; all
// pending tags are sent at once and their replies handled as they come.
class TagOfflineSync : public QObject {
    Q_OBJECT
public:
    static TagOfflineSync& instance();
    explicit TagOfflineSync(TagSendSync& sender, QObject* parent = nullptr);

    void syncTagOfflineData();

    // The signed-in user's tags whose sendState is notUpload, uploadFail or syncFail.
    static QList<TagList> pendingTags();
    // The user's notes linked to the tag name.
    static QList<ContentBean> notesOfTag(const QString& name);
    // Whether a note changed after the tag `name` was removed (at
    // `removedAt`, seconds) carries the name again. "delete_tag" names the
    // tag alone, so the service would take it off that note too.
    static bool nameTakenUpSince(db::Connection& c, const QString& userId, const QString& name, qint64 removedAt);
    static bool nameTakenUpSince(const QString& userId, const QString& name, qint64 removedAt);

private:
    void newTag(const TagList& tag, bool afterEdits = false);
    void topTag(const TagList& tag);
    void rename(const TagList& tag, const QString& userId);
    // A rename whose old name is in use again here, turned into what it did
    // to the user's notes; false when the write failed.
    static bool renameAsEdits(TagList& tag, const QString& userId);
    void deleteTag(const TagList& tag, const QString& userId, bool onlyTag);
    // The notes here still linked by a removed tag's name, rewritten as the
    // removal rewrote its own notes; nothing when the write failed.
    static std::optional<QList<ContentBean>> removeFromLinkedNotes(const QString& name, const QString& userId,
                                                                   bool onlyTag);
    // A removal whose name is in use again here, turned into what it did
    // to the user's notes; false when the write failed.
    static bool removalAsEdits(TagList& tag, const QString& userId);
    static bool writeRow(const TagList& tag);
    static bool logged(bool stored, const QString& name);

    TagSendSync& m_sender;
};
