#pragma once

#include "beans/block_tag_model.h"
#include "beans/content_bean.h"
#include "beans/tag_list.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Called after the local rename with `ok` absent, and after the server's
// reply with whether it was accepted.
using TagRenameCallback = std::function<void(const TagList& tag, const QList<ContentBean>& notes,
                                             const QList<BlockTagModel>& links, std::optional<bool> ok)>;

// Opens the rename dialog of `tag` over its row (`rowKey`) in the pane.
void showTagRenameDialog(const TagList& tag, QWidget* context, TagRenameCallback onRename, const QString& rowKey);
