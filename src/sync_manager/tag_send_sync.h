#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "socket/send_response_model.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class OfflineData;
class SocketManagerUtil;

// Tells the server about the four kinds of tag change over the channel. Every
// callback gets the tag and the reply: the server's, or 401, -1 (not
// connected, or held back: below) or -2 (no reply in time).
//
// A rename or removal makes the service's copy of each note it touches newer
// than any edit of that note the service has not taken yet, and the next pull
// would take such an edit back. So the user's pending edits go first, and the
// tag change follows once the service holds them all; else it is held back
// (-1) and stays pending for the tag replay, which asks the same.
class TagSendSync : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const TagList& tag, const SendResponseModel& reply)>;
    // Asked once the pending edits are in, right before the change goes:
    // false holds it back (-1), as a refused edit does.
    using Gate = std::function<bool()>;

    static TagSendSync& instance();
    explicit TagSendSync(SocketManagerUtil& channel, QObject* parent = nullptr);
    ~TagSendSync() override;

    // "manager_tag" for a new tag; the usage event for a new tag follows
    // whatever the reply.
    void addTagSend(const TagList& tag, Callback callback);
    // The same once the user's pending note edits are in (see sendAfterEdits).
    void addTagSendAfterEdits(const TagList& tag, Callback callback);
    // "manager_tag" after a pin or unpin.
    void topTagSend(const TagList& tag, Callback callback);
    // "update_tag" with the notes that carry the tag.
    void renameTagSend(const TagList& tag, Callback callback, const QList<ContentBean>& notes);
    // "delete_tag"; onlyTag true removes the tag alone, false the tag with its notes.
    void deleteTagSend(const TagList& tag, Callback callback, const QList<ContentBean>& notes, bool onlyTag,
                       Gate stillDue = {});

    // Announced with the tag's name when a change of it was not taken
    // (refused, unanswered, answered otherwise, or held back): the notes page
    // replays what waits on the same connection a while later, as for notes.
    static const QString& sendRefusedEvent();

    // The "block_content" list of the notes, from their row forms.
    static QJsonArray blockContent(const QList<ContentBean>& notes);
    // The same list as the notes' rows hold them now, with the tag items of
    // `removed` renamed to `added` (taken out when `added` is empty): the
    // service takes each listed text as the note's, and while the request
    // waited for the pending edits, a newer form of a note may have come
    // over the one the user's change was made on. A note whose row cannot be
    // read is sent as given.
    static QJsonArray currentBlockContent(const QList<ContentBean>& notes, const QString& removed,
                                          const QString& added);

private:
    // The callback, followed by the announcement when the change was not taken.
    static Callback announcing(Callback callback);
    void send(const QString& event, const QJsonObject& body, const TagList& tag, const QString& logLabel,
              Callback callback, std::function<void()> after = {});
    // `listed` gives the request's "block_content" when it goes (none: the
    // body's own).
    void sendAfterEdits(const QString& event, const QJsonObject& body, const TagList& tag, const QString& logLabel,
                        Callback callback, std::function<QJsonArray()> listed = {}, Gate stillDue = {});

    SocketManagerUtil& m_channel;
    std::unique_ptr<OfflineData> m_edits;  // the pending edits, over the same channel
};
