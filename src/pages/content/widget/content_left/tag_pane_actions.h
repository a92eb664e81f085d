#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "constants/operate_item.h"

#include <QList>
#include <QObject>
#include <QPointer>

class ContentController;
class TagSendSync;

// What the tag pane's menu does to a tag, without any widget: the local
// change first (row, notes, links), then the request; the reply marks the
// rows in step or failed, and a failed change stays pending (sendState
// uploadFail with its action) for the offline tag replay.
class TagPaneActions : public QObject {
    Q_OBJECT
public:
    static inline const QString kTop = QStringLiteral("tagOperateTop");
    static inline const QString kRename = QStringLiteral("tagOperateRename");
    static inline const QString kDelete = QStringLiteral("tagOperateDelete");
    static inline const QString kDelBlock = QStringLiteral("tagOperateDelBlock");

    // `content` may go away first: the list then simply is not reloaded.
    TagPaneActions(ContentController* content, TagSendSync& sender, QObject* parent = nullptr);

    // The tag's menu, in order: pin (or unpin), rename, remove, delete with notes.
    static QList<OperateItem> menuItems(const TagList& tag);

    // Pins an unpinned tag and unpins a pinned one, on the stored row of
    // that name (or former name); nothing when there is none.
    void topTag(const TagList& tag);
    // Removes the tag from its notes; onlyTag false also moves those notes
    // to the recycle bin. False (with the toast "删除异常") when the local
    // change could not be stored: then nothing is sent.
    bool delTag(TagList tag, bool onlyTag);
    // The pane's part of a rename, after the local change and again after
    // the reply: reload the tags and, when notes carried the tag, show all notes.
    void onRenamed(const QList<ContentBean>& notes);

    // The notes of the tag as they are after it is removed from them.
    static QList<ContentBean> notesWithoutTag(const QString& name, const QList<ContentBean>& notes, bool onlyTag);

private:
    void reloadTags() const;
    void showAllNotes() const;

    QPointer<ContentController> m_content;
    TagSendSync& m_sender;
};
