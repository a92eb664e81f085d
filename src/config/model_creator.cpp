/*
 * Builds new records with the owner, id and times they need, so that callers need not know where
 * these come from. Utils splits the Delta, newLocalId makes the ids, and the user comes from the
 * stored sign-in data. Notes and tags are stamped with the service clock, search entries with
 * DateFormatUtil. The functions store nothing themselves: the caller gets the record and decides
 * what happens to it.
 */
#include "config/model_creator.h"

#include "beans/utils_records.h"
#include "config/user_info_manager.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/date_format_util.h"
#include "utils/sendable_path.h"
#include "utils/ulid.h"
#include "utils/utils.h"

namespace {
QString newLocalId() { return Ulid::generate() + UserInfoManager::getNameSpace(); }

// The last segment of a local path, whichever separator it uses.
QString lastSegment(const QString& path) {
    // A missing separator gives -1, so the larger index is the last separator present; with
    // neither, the path is already a bare name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}
}  // namespace

std::optional<ContentBean> ModelCreator::createContentModel(const QVariantList& delta, const QList<RuleBean>& rules,
                                                            const QString& type, QString* error) {
    // Comes first, so a Delta that cannot be read returns before an id is generated.
    auto content = Utils::splitWithPatternsText(delta, rules, error);
    if (!content) return std::nullopt;
    ContentBean note;
    note.id = newLocalId();
    note.uniqueId = note.id;
    // Taken from its own stored key, which UserInfoManager::clear leaves in place, and not from
    // the user record as for tags and search entries.
    note.userId = AppStorageUtil::getString(QStringLiteral("userId"), QStringLiteral(""));
    note.content = *content;
    note.searchStr = getCopyValue(delta);
    note.tags = Utils::getTagLists(delta);
    note.type = type;
    // One reading, so a new note never has an update time before its
    // creation; in the service's time, as the other device's stamps are.
    const qint64 now = Clock::instance().serviceSeconds();
    note.createTime = now;
    note.updateTime = now;
    note.isPinned = 0;
    // Needs the uniqueId set above, because it is written into each quote next to the id of the
    // quoted note.
    note.quotes = Utils::getBlockQuoteList(delta, note.uniqueId);
    return note;
}

std::optional<ContentBean> ModelCreator::createContentModel(const QJsonArray& delta, const QList<RuleBean>& rules,
                                                            const QString& type, QString* error) {
    return createContentModel(delta.toVariantList(), rules, type, error);
}

Media ModelCreator::CreateMedia(const QString& path, std::optional<qint64> action) {
    Media media;
    media.isTranslationText = 0;
    media.action = action.value_or(0);
    // Stays as the name for a web address; for a local path it is replaced by the last segment
    // below.
    media.name = path;
    // Only a real address: a local path may contain "http" anywhere.
    if (Utils::isWebAddress(path)) {
        media.url = path;
        return media;
    }
    media.id = newLocalId();
    media.name = lastSegment(path);
    media.duration = 0;
    media.url = path;
    media.path = path;
    return media;
}

UpdateMedia ModelCreator::CreateUpMedia(const Media& media) {
    UpdateMedia up;
    up.action = media.action;
    up.fileId = media.id;
    up.name = media.name;
    up.size = media.size;
    // A place of this machine never goes out (a file not uploaded yet).
    up.path = SendablePath::orEmpty(media.path);
    // CreateMedia puts a local path in url as well as in path, so both have to be filtered.
    up.url = SendablePath::orEmpty(media.url);
    up.duration = media.duration;
    return up;
}

TagList ModelCreator::createTagModel(const QString& name, qint64 action) {
    TagList tag;
    tag.isSelected = false;
    tag.status = 0;
    tag.action = action;
    tag.originalName = QStringLiteral("");
    tag.isDeleted = 0;
    tag.isPinned = 0;
    tag.userId = UserInfoManager::getUserId();
    tag.name = name;
    const qint64 now = Clock::instance().serviceSeconds();
    tag.updateTime = now;
    tag.createTime = now;
    tag.sendState = UploadStatusType::uploadSuccess;
    return tag;
}

GetUploadTokenBean ModelCreator::createFileModel(const QString& type) {
    GetUploadTokenBean bean;
    if (!type.isEmpty()) bean.type = type;
    bean.ord = 1;
    bean.usedFor = 1;
    return bean;
}

CatchUserInfo ModelCreator::createCatchUserInfo(const QString& blockLastUpdateTime,
                                                const QString& tagLastUpdateTime) {
    // Filled by position: both times are text, so swapping them would still compile and mix up the
    // two pull times.
    return {UserInfoManager::getUserId(), blockLastUpdateTime, tagLastUpdateTime};
}

VideoThumbnail ModelCreator::createVideoThumbnail(const QString& uniqueId, const QString& path) {
    return {UserInfoManager::getUserId(), uniqueId, path};
}

SearchNoteItem ModelCreator::createSearchNoteItem(const QString& text) {
    return {text, UserInfoManager::getUserId(), QString::number(DateFormatUtil::currentMs())};
}
