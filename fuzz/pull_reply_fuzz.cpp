// A pull reply body (protobuf) as the HTTP client gets it: the first byte
// says which pull (even: notes, odd: tags), the rest is the body. The notes
// are merged into the database as the notes page merges a pulled page; the
// tags are merged with the pending local ones and replace the tag table.
#include "support/fuzz_env.h"

#include "beans/tag_list.h"
#include "db/db_action_helper.h"
#include "db/proto/pull_reply.h"
#include "http/dio_manager.h"
#include "pages/content/content_controller.h"
#include "utils/sync_manager/content_data_utils.h"
#include "utils/sync_manager/tag_offline_sync.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::core);
    fuzz::openDatabase();
    return 0;
}

namespace {

void mergeNotes(const APIResponse& reply, const QByteArray& body) {
    QList<QJsonObject> items;
    for (const ContentBean& note : reply.blocks) items.append(note.toJson());
    ContentDataUtils::saveBDNoteList(items);
    // The same page merged again from the message itself changes nothing
    // more; it must read just as well.
    if (const auto message = PullReply::decodeBlockList(body)) ContentDataUtils::saveBDNoteList(*message);
}

void mergeTags(const APIResponse& reply) {
    const QList<TagList> rows = ContentController::mergePulledTags(reply.tags, TagOfflineSync::pendingTags(),
                                                                   QStringLiteral("u1"));
    db::Rows dbRows;
    for (const TagList& tag : rows) dbRows.append(tag.toDBJson());
    if (!dbRows.isEmpty()) DBActionHelper::tagPullDelAndInsert(QStringLiteral("u1"), dbRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::resetDatabase();
    const UploadMaxTimeType type = (data[0] & 1) ? UploadMaxTimeType::tag : UploadMaxTimeType::block;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    qint64 maxUpdateTime = 0;
    const std::optional<APIResponse> reply = DioManager::decodePull(type, body, &maxUpdateTime);
    if (!reply || !reply->hasData) return 0;
    if (type == UploadMaxTimeType::block)
        mergeNotes(*reply, body);
    else
        mergeTags(*reply);
    fuzz::drainEvents();
    return 0;
}
