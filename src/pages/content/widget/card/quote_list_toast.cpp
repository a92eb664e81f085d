#include "pages/content/widget/card/quote_list_toast.h"

#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/card/show_note_info.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

#include <QWidget>

std::optional<ContentBean> QuotedNoteOpener::findQuoted(const QString& uniqueId) {
    // The quote comes from a note's text: an empty id, or no one signed in,
    // must not match rows that lack an id or an owner.
    if (uniqueId.isEmpty() || UserInfoManager::getUserId().isEmpty()) return std::nullopt;
    bool ok = true;
    // The facade adds the signed-in user's id to the condition.
    const db::Rows rows = DBActionHelper::findOne(DbTables::noteList, {{QStringLiteral("unique_id"), uniqueId}}, {}, &ok);
    if (!ok) {
        LogUtils::e(QStringLiteral("引用笔记读取失败"));
        return std::nullopt;
    }
    if (rows.isEmpty()) return std::nullopt;
    return ContentBean::fromJson(rows.first());
}

void QuotedNoteOpener::open(const QString& uniqueId, QWidget* context) {
    if (std::optional<ContentBean> note = findQuoted(uniqueId)) {
        ShowNoteInfo::show(context, std::move(*note));
        return;
    }
    ToastExt::toast(kDeletedText, context);
}
