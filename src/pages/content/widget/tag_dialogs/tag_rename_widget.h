#pragma once

#include "beans/block_tag_model.h"
#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "widget/overlay_host.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class TagNameEditor;
struct SendResponseModel;

// Called after the local rename with `ok` absent, and after the server's
// reply with whether it was accepted.
using TagRenameCallback = std::function<void(const TagList& tag, const QList<ContentBean>& notes,
                                             const QList<BlockTagModel>& links, std::optional<bool> ok)>;

// Opens the rename dialog of `tag` over its row (`rowKey`) in the pane.
// The row is the widget of the window whose object name is `rowKey`.
void showTagRenameDialog(const TagList& tag, QWidget* context, TagRenameCallback onRename, const QString& rowKey);

// The rename box over a tag's row, on a transparent barrier that closes it.
// Saving renames the tag and carries the new name into every note and
// note-tag link of the old one, in one transaction, then tells the server.
class TagRenameWidget : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr QSize kBoxSize{227, 50};
    static constexpr int kAboveRow = 50;

    TagRenameWidget(OverlayHost* host, TagList tag, QWidget* context, TagRenameCallback onRename, QString rowKey);

    const TagList& tag() const { return m_tag; }
    QString rowKey() const { return m_rowKey; }
    TagNameEditor* editor() const { return m_editor; }
    QWidget* box() const { return m_box; }

    // Where the box goes for a row at `row` (window coordinates; null when
    // the row is not laid out) in a window of `window`: 50 above the row's
    // top-left, or the window's top-left, and always inside the window.
    static QPoint placement(QRect row, QSize box, QSize window);

protected:
    void layoutContent() override;

private:
    struct Rename;
    void renameTag();
    void disposeRename(const TagList& renamed);
    // The row's box in window coordinates, or null.
    QRect rowRect() const;
    static void syncUpDBState(std::shared_ptr<Rename> rename, const SendResponseModel& reply);

    TagList m_tag;
    QPointer<QWidget> m_context;
    TagRenameCallback m_onRename;
    QString m_rowKey;
    QWidget* m_box;
    TagNameEditor* m_editor;
};
