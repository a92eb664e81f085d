/*
 * Follows pull replies from protobuf bytes to note and tag records. Messages are filled through
 * their setters, serialised, decoded by PullReply and then converted, which is the order a real
 * reply goes through. A decoded note can become a record directly or by way of its JSON form and
 * ContentBean::fromJson, and both routes must agree, so a change to one needs the same change in
 * the other. Malformed bytes make decoding return nothing, whereas an empty reply is a success
 * with an empty list.
 */
#include "db/proto/pull_reply.h"
#include "records_fixture.h"

#include <QJsonDocument>

#include <functional>
#include <vector>

namespace {

class PullReplyTest : public test::RecordsTest {};

// The smallest positive integer a double cannot hold: it would round to 9007199254740992, so a
// detour through floating point shows up as a difference of one.
constexpr qint64 kBeyondDouble = 9007199254740993LL;  // 2^53 + 1

QByteArray serialise(const google::protobuf::MessageLite& message) {
    std::string bytes;
    // EXPECT is used because the ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    EXPECT_TRUE(message.SerializeToString(&bytes));
    return QByteArray::fromStdString(bytes);
}

// Pairs a note that has many fields set with one that has just an id, so a single reply shows both
// the mapping and the defaults.
pk_block_list::PkBlockList sampleNotes() {
    pk_block_list::PkBlockList reply;
    reply.set_code(100);
    reply.set_max_update_time(kBeyondDouble);
    reply.set_msg("ok");
    // The add_ calls return pointers into the reply, which keeps ownership; nothing here is to be
    // deleted.
    auto* full = reply.add_data();
    full->set_id("n-1");
    // Content and attr travel as JSON text inside the message, so they need a second parse after
    // the protobuf decoding.
    full->set_content(R"([{"insert":"hi #t","attributes":{"type":"text"}}])");
    full->set_attr(R"({"isPolishSuccess":true})");
    full->add_tags("t");
    full->set_is_collect(1);
    full->set_is_todo(1);
    full->set_status(2);
    full->set_create_time(kBeyondDouble);
    full->set_update_time(1711334255);
    full->set_type(30);
    full->set_parent_id("p-1");
    auto* medium = full->add_attachment();
    medium->set_file_id("f-1");
    // The message names differ from those in the JSON form: filename, filesize and file_duration
    // become name, size and duration.
    medium->set_filename("a.png");
    medium->set_filesize(4096);
    medium->set_url("https://cdn.example.com/a.png");
    medium->set_file_duration(9);
    medium->set_path("oss/a.png");
    auto* quote = full->add_block_quotes();
    quote->set_unique_id("n-1");
    quote->set_quote_unique_id("q-1");
    auto* bare = reply.add_data();
    bare->set_id("n-2");
    return reply;
}

TEST_F(PullReplyTest, NotePullRoundTripsIntoRecords) {
    const auto decoded = PullReply::decodeBlockList(serialise(sampleNotes()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->code(), 100);
    EXPECT_EQ(decoded->max_update_time(), kBeyondDouble);
    ASSERT_EQ(decoded->data_size(), 2);

    const QJsonObject json = PullReply::toJson(decoded->data(0));
    EXPECT_EQ(json.value("create_time").toString(), "9007199254740993") << "int64 travels as decimal text";
    // The keys come back sorted, so this list must stay in alphabetical order.
    EXPECT_EQ(json.value("attachment")[0].toObject().keys(),
              (QStringList{"duration", "file_id", "name", "path", "size", "url"}));
    EXPECT_EQ(json.value("block_quotes")[0]["quote_unique_id"].toString(), "q-1");

    const QList<ContentBean> notes = PullReply::toContentBeans(*decoded);
    ASSERT_EQ(notes.size(), 2);
    const ContentBean& full = notes[0];
    EXPECT_EQ(full.uniqueId, "n-1");
    // The message has a single id, which fills both id and uniqueId of the record.
    EXPECT_EQ(full.id, "n-1");
    EXPECT_EQ(full.createTime, kBeyondDouble);
    EXPECT_EQ(full.updateTime, 1711334255);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.isCollect, 1);
    EXPECT_EQ(full.isTodo, 1);
    EXPECT_EQ(full.type, "textAndImage");
    EXPECT_EQ(full.parentId, "p-1");
    EXPECT_EQ(full.tags, QStringList{"t"});
    // Worked out from the content while reading, as the message was given no search text.
    EXPECT_EQ(full.searchStr, "hi #t");
    // Follows from isPolishSuccess in attr alone, as no polish code was set.
    EXPECT_EQ(full.polishState(), PolishStateEnum::polishComplete);
    ASSERT_EQ(full.attachment.size(), 1);
    EXPECT_EQ(full.attachment[0].id, "f-1");
    EXPECT_EQ(full.attachment[0].name, "a.png");
    EXPECT_EQ(full.attachment[0].size, 4096);
    EXPECT_EQ(full.attachment[0].duration, 9);
    EXPECT_EQ(full.blockQuotes.size(), 1);

    // Zero and empty fields are not on the wire: the reader's defaults apply.
    const QJsonObject bareJson = PullReply::toJson(decoded->data(1));
    // The id is renamed to unique_id, and nothing else is written for a field left at zero or
    // empty. That absence is what lets status become 1 below, where a written 0 would have been
    // read as 0.
    EXPECT_EQ(bareJson.keys(), QStringList{"unique_id"});
    const ContentBean& bare = notes[1];
    EXPECT_EQ(bare.isCollect, 0);
    EXPECT_EQ(bare.isTodo, 0);
    EXPECT_EQ(bare.status, 1);
    EXPECT_TRUE(bare.parentId.isEmpty());
    EXPECT_TRUE(bare.content.isEmpty());
    EXPECT_EQ(bare.type, "text");

    // The notes are read without a JSON form on the way, to the same records.
    for (int i = 0; i < decoded->data_size(); ++i)
        EXPECT_EQ(notes[i].toJson(), ContentBean::fromJson(PullReply::toJson(decoded->data(i))).toJson()) << i;
}

// The pull reads notes field by field; the record, its row and its quotes
// must be what the JSON form's reader makes of the same note, for the
// fields' edge values too.
TEST_F(PullReplyTest, NotesReadFieldByFieldAreWhatTheJsonReaderMakes) {
    using Item = pk_block_list::PkBlockList::PkBlockItem;
    // Each entry pairs a label for the failure output with a function that fills one fresh note.
    // To cover another edge value, add an entry; the loop below does the rest.
    const std::vector<std::pair<const char*, std::function<void(Item&)>>> cases{
        {"nothing set", [](Item&) {}},
        {"content that is not JSON", [](Item& i) { i.set_id("a"); i.set_content("[{\"insert\":"); }},
        {"content that is not a list", [](Item& i) { i.set_id("a"); i.set_content(R"({"insert":"x"})"); }},
        {"content null", [](Item& i) { i.set_id("a"); i.set_content("null"); }},
        {"a quote item and an image", [](Item& i) {
             i.set_id("a");
             // Here insert is an object and not text, so both routes have to turn it into the same
             // stored form. The second item has no attributes at all.
             i.set_content(R"([{"insert":{"quote":"q"},"attributes":{"type":"quote"}},{"insert":"x\n"}])");
         }},
        {"attr that is not JSON", [](Item& i) { i.set_id("a"); i.set_attr("{oops"); }},
        {"attr that is a list", [](Item& i) { i.set_id("a"); i.set_attr("[1]"); }},
        {"empty and repeated tags", [](Item& i) {
             i.set_id("a");
             // Whether empty or repeated tags are kept is not fixed here, only that both routes
             // treat them alike.
             i.add_tags("");
             i.add_tags("t");
             i.add_tags("t");
         }},
        {"negative and large numbers", [](Item& i) {
             i.set_id("a");
             // These numbers lie outside the usual codes, for example 7 for a flag and 9999 for a
             // type, so that clamping or falling back on one route alone would be noticed.
             i.set_status(-3);
             i.set_create_time(-1);
             i.set_update_time(kBeyondDouble);
             i.set_is_collect(7);
             i.set_is_todo(-1);
             i.set_type(9999);
         }},
        {"each known type", [](Item& i) { i.set_id("a"); i.set_type(2); }},
        {"a medium with nothing set, and an empty quote", [](Item& i) {
             i.set_id("a");
             // Adding without setting leaves an element with no fields, which is not the same as
             // an empty list: both routes have to agree on what it turns into.
             i.add_attachment();
             i.add_block_quotes();
         }},
        {"a parent and a to-do time", [](Item& i) {
             i.set_id("a");
             i.set_parent_id("p");
             i.set_todo_time("1711334255");
         }},
    };
    for (const auto& [name, fill] : cases) {
        // Puts the label on each failure inside this round, since the checks themselves do not say
        // which case they belong to.
        SCOPED_TRACE(name);
        pk_block_list::PkBlockList reply;
        fill(*reply.add_data());
        // The message is converted as built, without being serialised, so this test looks at the
        // two readers and not at the decoding.
        const QList<ContentBean> notes = PullReply::toContentBeans(reply);
        ASSERT_EQ(notes.size(), 1);
        ContentBean direct = notes.first();
        ContentBean viaJson = ContentBean::fromJson(PullReply::toJson(reply.data(0)));
        EXPECT_EQ(direct.toJson(), viaJson.toJson());
        // The row is compared as well as the JSON, because it has values of its own, such as
        // searchStr and the fallbacks for unset fields.
        EXPECT_EQ(direct.toDBJson(), viaJson.toDBJson());
        EXPECT_EQ(direct.blockQuotes, viaJson.blockQuotes);
        EXPECT_EQ(direct.tags, viaJson.tags);
        // A null and an empty QString compare equal, so a difference between the routes in this
        // respect needs a check of its own.
        EXPECT_EQ(direct.parentId.isNull(), viaJson.parentId.isNull());
        EXPECT_EQ(direct.uniqueId.isNull(), viaJson.uniqueId.isNull());
    }
    // Every block type the service numbers.
    for (int type = 0; type <= 40; ++type) {
        // A new reply for each number keeps it to a single note, which first() then picks.
        pk_block_list::PkBlockList reply;
        reply.add_data()->set_type(type);
        EXPECT_EQ(PullReply::toContentBeans(reply).first().type,
                  ContentBean::fromJson(PullReply::toJson(reply.data(0))).type)
            << type;
    }
}

TEST_F(PullReplyTest, TagPullRoundTripsIntoRecords) {
    pk_user_tag::PkUserTag reply;
    reply.set_code(100);
    auto* pinned = reply.add_data();
    pinned->set_name("置顶");
    pinned->set_is_pinned(1);
    pinned->set_update_time(kBeyondDouble);
    pinned->set_create_time(1711334255);
    // Has a name and nothing else, so its pin flag and times must come out as 0.
    reply.add_data()->set_name("plain");

    const auto decoded = PullReply::decodeUserTag(serialise(reply));
    ASSERT_TRUE(decoded);
    const QList<TagList> tags = PullReply::toTagLists(*decoded);
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].name, "置顶");
    EXPECT_EQ(tags[0].isPinned, 1);
    // Exact equality shows that the tag's time stays a 64-bit integer from the wire to the record.
    EXPECT_EQ(tags[0].updateTime, kBeyondDouble);
    EXPECT_EQ(tags[0].createTime, 1711334255);
    EXPECT_EQ(tags[1].isPinned, 0);
    EXPECT_EQ(tags[1].updateTime, 0);
    EXPECT_EQ(decoded->max_update_time(), 0) << "nothing to record as the last pull time";
}

TEST_F(PullReplyTest, EmptySuccessIsAnEmptyListAndNotAFailure) {
    pk_block_list::PkBlockList reply;
    // The code is set but no note is added, which is how a reply looks when there is nothing new
    // to pull.
    reply.set_code(100);
    const auto decoded = PullReply::decodeBlockList(serialise(reply));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->code(), 100);
    EXPECT_TRUE(PullReply::toContentBeans(*decoded).isEmpty());
    // In protobuf, zero bytes are a valid message with all fields at their defaults. A successful
    // decode alone therefore does not show that the service answered with success; the code has to
    // be looked at too.
    EXPECT_TRUE(PullReply::decodeUserTag(QByteArray()).has_value()) << "no bytes is the empty message";
}

TEST_F(PullReplyTest, BytesThatAreNotAMessageFailCleanly) {
    QByteArray valid = serialise(sampleNotes());
    // Dropping the last three bytes leaves a field unfinished, so its announced length or value
    // cannot be read in full.
    const QByteArray truncated = valid.left(valid.size() - 3);
    // The length is passed explicitly. Every byte has its continuation bit set, and a varint may
    // take ten bytes at most, so not even the first field key can be read.
    const QByteArray garbage("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11);
    // Read as protobuf, "{" is 0x7B, which opens a group as field 15. The quote mark after it is
    // 0x22, a length-prefixed field 4, and "c" gives its length as 99, far past the end of the
    // text.
    const QByteArray jsonBody(R"({"code":100,"data":[]})");
    // Both decoders get the same bytes, so neither may take them for its own kind of message.
    for (const QByteArray& bad : {truncated, garbage, jsonBody}) {
        EXPECT_FALSE(PullReply::decodeBlockList(bad)) << bad.toHex().toStdString();
        EXPECT_FALSE(PullReply::decodeUserTag(bad)) << bad.toHex().toStdString();
    }

    // A field this client does not know is skipped.
    QByteArray withUnknown = valid;
    const int key = 99 << 3;  // field 99, varint
    // Writes the key as a two-byte varint: 99 << 3 is 792, whose low seven bits are 24, giving
    // 0x98 with the continuation bit, and 792 >> 7 is 6. The value 5 follows. Appending works
    // because a protobuf message is a plain sequence of fields.
    withUnknown.append(char((key & 0x7f) | 0x80)).append(char(key >> 7)).append(char(5));
    const auto decoded = PullReply::decodeBlockList(withUnknown);
    ASSERT_TRUE(decoded);
    // The notes that came before the unknown field are still there, so a newer service can add
    // fields without breaking this reader.
    EXPECT_EQ(decoded->data_size(), 2);
}

}  // namespace
