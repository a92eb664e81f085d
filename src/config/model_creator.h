#pragma once

#include "beans/content_bean.h"
#include "beans/get_upload_token_bean.h"
#include "beans/media.h"
#include "beans/search_note_item.h"
#include "beans/tag_list.h"
#include "beans/user_info.h"
#include "constants/cons.h"

#include <QJsonArray>
#include <QString>
#include <QVariantList>
#include <optional>

// Factories of new records, stamped with the signed-in user and the clock.
class ModelCreator {
public:
    // A new note from an editor's Delta: a fresh id (a ULID and the user's
    // namespace), the content split by the rules, its plain text, tags and
    // quotes, and one clock reading for both its create and update times.
    // Nothing (with `error`) when an insert is neither text, map nor empty;
    // an empty Delta gives an empty note.
    static std::optional<ContentBean> createContentModel(const QVariantList& delta,
                                                         const QList<RuleBean>& rules = Cons::patterns(),
                                                         const QString& type = QStringLiteral("text"),
                                                         QString* error = nullptr);
    static std::optional<ContentBean> createContentModel(const QJsonArray& delta,
                                                         const QList<RuleBean>& rules = Cons::patterns(),
                                                         const QString& type = QStringLiteral("text"),
                                                         QString* error = nullptr);

    // A new attachment for a local path (a fresh id, its file name) or for a
    // web address (only url and name).
    static Media CreateMedia(const QString& path, std::optional<qint64> action = std::nullopt);
    // The upload form of an attachment; the caller sets createTime.
    static UpdateMedia CreateUpMedia(const Media& media);
    static TagList createTagModel(const QString& name, qint64 action);
    static GetUploadTokenBean createFileModel(const QString& type = QString());
    static CatchUserInfo createCatchUserInfo(const QString& blockLastUpdateTime, const QString& tagLastUpdateTime);
    static VideoThumbnail createVideoThumbnail(const QString& uniqueId, const QString& path);
    static SearchNoteItem createSearchNoteItem(const QString& text);
};
