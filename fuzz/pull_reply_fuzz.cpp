// A pull reply body (protobuf) as the HTTP client gets it: the first byte
// says which pull (even: notes, odd: tags), the rest is the body. The notes
// are merged into the database as the notes page merges a pulled page; the
// pulled tags replace the tag table, as the tag pull writes them. (The rule
// that picks between a pulled tag and a pending local one of the same name,
// ContentController::mergePulledTags, works on these records and lives with
// the page; it is left to its table tests.)
#include "support/fuzz_env.h"

#include "beans/tag_list.h"
#include "db/db_action_helper.h"
#include "db/proto/pull_reply.h"
#include "sync_manager/content_data_utils.h"

#include <google/protobuf/stubs/logging.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::core);
    fuzz::openDatabase();
    // The protobuf runtime writes a line to stderr for every string field that
    // is not UTF-8, which most mutated replies have: the log would grow by
    // hundreds of megabytes per run. Qt's messages go nowhere here too.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

namespace {

// As the notes page merges a pulled page of notes: their JSON forms, then
// the same page again from the message itself, which must read as well.
void mergeNotes(const pk_block_list::PkBlockList& reply) {
    QList<QJsonObject> items;
    for (const ContentBean& note : PullReply::toContentBeans(reply)) items.append(note.toJson());
    ContentDataUtils::saveBDNoteList(items);
    ContentDataUtils::saveBDNoteList(reply);
}

void mergeTags(const pk_user_tag::PkUserTag& reply) {
    const QList<TagList> rows = PullReply::toTagLists(reply);
    db::Rows dbRows;
    for (const TagList& tag : rows) dbRows.append(tag.toDBJson());
    if (!dbRows.isEmpty()) DBActionHelper::tagPullDelAndInsert(QStringLiteral("u1"), dbRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::resetDatabase();
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    // Only a reply of code 100 carries data (as DioManager::decodePull reads it).
    if (data[0] & 1) {
        if (const auto reply = PullReply::decodeUserTag(body); reply && reply->code() == 100) mergeTags(*reply);
    } else {
        if (const auto reply = PullReply::decodeBlockList(body); reply && reply->code() == 100) mergeNotes(*reply);
    }
    fuzz::drainEvents();
    return 0;
}
