/*
 * Checks how tag, tag link, quote and pushed note records are read from and written to database
 * rows and JSON, and how a tag is edited out of a note's content. Most tests build a record or
 * parse a literal, then convert it and compare single fields, because the forms differ: the same
 * number may be text in one and a number in another. Readers that return an optional refuse input
 * lacking a required field, while the others fill in defaults. Nothing here opens a database; the
 * rows are plain variant maps.
 */
#include "beans/block_tag_model.h"
#include "beans/sync_insert_block.h"
#include "beans/tag_list.h"
#include "beans/tag_sync_models.h"
#include "db/content_utils.h"
#include "records_fixture.h"
#include "support/manual_clock.h"
#include "utils/lenient_json.h"

namespace {

using test::parseObject;

class TagRecordsTest : public test::RecordsTest {};

TEST_F(TagRecordsTest, TagRowRoundTripAndItsTextNumbers) {
    TagList tag;
    tag.name = "工作";
    tag.userId = "u-1";
    tag.createTime = 100;
    tag.updateTime = 200;
    tag.status = 0;
    tag.action = 2;
    tag.isPinned = 1;
    tag.originalName = "旧";
    tag.sendState = UploadStatusType::notUpload;
    const QVariantMap row = tag.toDBJson();
    // The row mixes forms: update_time and status are stored as text, action and sendState as
    // numbers. The comparison is type-sensitive, since a QVariant holding a number does not equal
    // one holding text.
    EXPECT_EQ(row.value("update_time"), "200");
    EXPECT_EQ(row.value("status"), "0");
    EXPECT_EQ(row.value("action"), 2);
    EXPECT_EQ(row.value("sendState"), 0);

    const TagList back = TagList::fromJson(row);
    EXPECT_EQ(back.name, tag.name);
    EXPECT_EQ(back.userId, tag.userId);
    EXPECT_EQ(back.createTime, 100);
    EXPECT_EQ(back.updateTime, 200);
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.action, 2);
    EXPECT_EQ(back.isPinned, 1);
    EXPECT_EQ(back.originalName, "旧");
    EXPECT_EQ(back.sendState, UploadStatusType::notUpload);

    // An update time that is not a number reads as empty and goes back as "null".
    const TagList broken = TagList::fromJson(QVariantMap{{"update_time", "soon"}, {"sendState", 9}});
    EXPECT_FALSE(broken.updateTime.has_value());
    EXPECT_EQ(broken.toDBJson().value("update_time"), "null");
    // 9 matches no known state and reads as uploadSuccess, not as notUpload.
    EXPECT_EQ(broken.sendState, UploadStatusType::uploadSuccess);

    // original_name survives the database row above but is left out of this JSON, while id is
    // written although the test did not set it.
    const QJsonObject json = tag.toJson();
    EXPECT_FALSE(json.contains("original_name"));
    EXPECT_TRUE(json.contains("id"));
}

TEST_F(TagRecordsTest, PulledTagWithoutZeroFields) {
    // The pull's JSON: 64-bit numbers as texts, zero fields absent.
    const TagList tag = TagList::fromJson(parseObject(R"({"name":"a","update_time":"1711334255"})"));
    // Defaults differ by field: a missing pin flag or create time becomes 0, but a missing action
    // or status becomes 1. A zero status dropped by the sender therefore reads as 1 here.
    EXPECT_EQ(tag.isPinned, 0);
    EXPECT_EQ(tag.action, 1) << "until the pull sets 0";
    EXPECT_EQ(tag.status, 1);
    EXPECT_EQ(tag.createTime, 0);
    EXPECT_EQ(tag.updateTime, 1711334255);
    EXPECT_EQ(tag.sendState, UploadStatusType::uploadSuccess);
}

TEST_F(TagRecordsTest, LocalOperationsStampAndMarkForSending) {
    // The clock is set in milliseconds and the tag stamps seconds, so 1,800,000,000,000 becomes an
    // updateTime of 1,800,000,000.
    test::ScopedManualClock clock(1'800'000'000'000);
    TagList tag;
    tag.name = "a";
    tag.pinnedTagOrCancel();
    EXPECT_EQ(tag.isPinned, 1);
    // The second call undoes the first, 0 to 1 to 0, yet the tag stays marked for sending with
    // action 3.
    tag.pinnedTagOrCancel();
    EXPECT_EQ(tag.isPinned, 0);
    EXPECT_EQ(tag.action, 3);
    EXPECT_EQ(tag.sendState, UploadStatusType::notUpload);
    EXPECT_EQ(tag.updateTime, 1'800'000'000);

    tag.rename("b");
    // originalName follows the latest rename: after a to b to c it holds b, not the first name a.
    tag.rename("c");
    EXPECT_EQ(tag.originalName, "b");
    EXPECT_EQ(tag.name, "c");
    EXPECT_EQ(tag.action, 4);

    // Deleting sets a flag on the record and replaces the rename's action 4 with 1.
    tag.deleteTag();
    EXPECT_EQ(tag.isDeleted, 1);
    EXPECT_EQ(tag.action, 1);
}

TEST_F(TagRecordsTest, ManagerRequestFromATagRow) {
    TagList tag;
    tag.name = "a";
    tag.createTime = 1711334255;
    tag.updateTime = 1711334300;
    // The request is built from the database row, not from the tag itself. Its update_time comes
    // out as null even though the tag has 1711334300, while create_time has to be a JSON number.
    const auto model = TagManagerSyncModel::fromJson(tag.toDBJson());
    ASSERT_TRUE(model);
    const QJsonObject json = model->toJson();
    EXPECT_TRUE(json.value("update_time").isNull());
    EXPECT_TRUE(json.value("create_time").isDouble());
    EXPECT_EQ(json.value("create_time").toInteger(), 1711334255);
    EXPECT_EQ(json.value("is_pinned").toInteger(), 0);

    QString error;
    EXPECT_FALSE(TagManagerSyncModel::fromJson(QVariantMap{{"name", "a"}}, &error));
    EXPECT_FALSE(error.isEmpty());
    // A number as the name is refused as well; the error argument can be left out.
    EXPECT_FALSE(TagManagerSyncModel::fromJson(QVariantMap{{"create_time", 1}, {"name", 5}}));
}

TEST_F(TagRecordsTest, RenameAndDeletePayloads) {
    // The content of each block is JSON text inside the JSON, so it is parsed a second time: the
    // escaped array with one insert becomes a list of one item.
    const auto rename = TagRenameSyncModel::fromJson(parseObject(
        R"({"old_name":"a","new_name":"b","block_content":[{"unique_id":"n1","content":"[{\"insert\":\"#b\"}]"}]})")
                                                         .toVariantMap());
    ASSERT_TRUE(rename);
    ASSERT_EQ(rename->blockContent.size(), 1);
    EXPECT_EQ(rename->blockContent[0].content.size(), 1);
    EXPECT_EQ(rename->toJson().value("block_content").toArray().size(), 1);
    EXPECT_FALSE(TagRenameSyncModel::fromJson(QVariantMap{{"old_name", "a"}}));
    EXPECT_FALSE(TagRenameSyncModel::fromJson(
        parseObject(R"({"old_name":"a","new_name":"b","block_content":[{"content":"[]"}]})").toVariantMap()))
        << "an item without unique_id fails the payload";

    // The flag may arrive as text, so "0" reads as 0. Without block_content the list is empty, but
    // without is_only_delete the whole payload is refused.
    const auto del = TagDeleteSyncModel::fromJson(QVariantMap{{"is_only_delete", "0"}, {"name", "a"}});
    ASSERT_TRUE(del);
    EXPECT_EQ(del->isOnlyDelete, 0);
    EXPECT_TRUE(del->blockContent.isEmpty());
    EXPECT_FALSE(TagDeleteSyncModel::fromJson(QVariantMap{{"name", "a"}}));
}

TEST_F(TagRecordsTest, EmptyLookingContentIsLeftOut) {
    // An empty array, the word null, a blank, a missing value and broken JSON all count as no
    // content. The item itself is still accepted, and the key is omitted when it is written back.
    for (const QVariant& empty : {QVariant("[]"), QVariant("null"), QVariant(" "), QVariant(), QVariant("[{")}) {
        const auto item = SyncTagAndContent::fromJson(QVariantMap{{"unique_id", "n1"}, {"content", empty}});
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->content.isEmpty());
        EXPECT_FALSE(item->toJson().contains("content"));
    }
    EXPECT_FALSE(isNotEmpty(QVariant(QVariantList{})));
    // Zero is a value and counts as not empty, unlike a list without entries.
    EXPECT_TRUE(isNotEmpty(QVariant(0)));
}

// Removing a tag from a note's text takes the space typed after it too, so no
// text is left starting with a gap; a rename keeps every other item as it is.
TEST_F(TagRecordsTest, RemovingATagTakesTheSpaceAfterIt) {
    auto op = [](const QString& text, ElementType type = ElementType::text) {
        ContentItem item;
        item.insert = text;
        item.attributes = Attributes::ofType(type);
        return item;
    };
    // Ends every item with a bar so that item boundaries can be compared too; an item with empty
    // text shows up as a lone bar.
    auto joined = [](const QList<ContentItem>& content) {
        QString out;
        for (const ContentItem& c : content) out += c.insert + QLatin1Char('|');
        return out;
    };
    // The item's text carries the "#", while changeTagItems is given the bare name "t".
    const ContentItem tag = op("#t", ElementType::tag);
    struct Case {
        const char* name;
        QList<ContentItem> content;
        QString added;
        QString expected;
    };
    // An empty added name removes the tag, a filled one renames it. One space is taken even across
    // an empty item: "", tag, "", " hello" leaves two empty items and "hello". An item that was
    // just that space disappears, so "a ", tag, " ", b becomes "a |b|". With two tags each takes
    // its own space, which leaves "x".
    const QList<Case> cases{
        {"tag first", {tag, op(" hello\n")}, {}, "hello\n|"},
        {"empty items around the tag, as the editor stores it", {op(""), tag, op(""), op(" hello\n")}, {}, "||hello\n|"},
        {"tag in the middle", {op("a "), tag, op(" b\n")}, {}, "a |b\n|"},
        {"tag and its space only", {op("a "), tag, op(" "), op("b", ElementType::link)}, {}, "a |b|"},
        {"tag last", {op("a "), tag}, {}, "a |"},
        {"no space after", {tag, op("\n")}, {}, "\n|"},
        {"two tags", {tag, op(" "), tag, op(" x")}, {}, "x|"},
        {"rename keeps the space", {tag, op(" hello")}, "u", "#u| hello|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // changeTagItems edits the list in place, so it works on a copy of the const case.
        QList<ContentItem> content = c.content;
        EXPECT_TRUE(ContentUtils::changeTagItems(content, "t", c.added));
        EXPECT_EQ(joined(content), c.expected);
    }
    QList<ContentItem> other{op("#u", ElementType::tag), op(" x")};
    // With no item for the tag the result is false and the list is untouched, including the space
    // after the other tag.
    EXPECT_FALSE(ContentUtils::changeTagItems(other, "t", {}));
    EXPECT_EQ(joined(other), "#u| x|");
}

TEST_F(TagRecordsTest, PushedNote) {
    const auto block = SyncInsertBlock::fromJson(parseObject(R"({
        "unique_id":"n1","type":2,"content":"[{\"insert\":\"hi\"}]","attr":{"k":1},"status":1,
        "is_collect":0,"todo_time":"","share_parse_task_status":2,
        "attachment":[{"file_id":"f1","action":2,"size":10}],
        "block_tags":[{"file_id":"n1","name":"t","action":"2"}],
        "quotes":[{"quote_unique_id":"q1","unique_id":"n1"}]})")
                                                     .toVariantMap());
    ASSERT_TRUE(block);
    // The numeric type 2 is turned into its name while reading.
    EXPECT_EQ(block->type, "image");
    ASSERT_TRUE(block->content);
    EXPECT_EQ(block->content->size(), 1);
    EXPECT_EQ(block->attr.value("k").toInt(), 1);
    ASSERT_TRUE(block->attachment);
    EXPECT_EQ(block->attachment->at(0).action, 2);
    ASSERT_TRUE(block->blockTags);
    EXPECT_EQ(block->blockTags->at(0).action, 2);
    // In block_tags the note's id arrives under file_id, and it ends up in uniqueId.
    EXPECT_EQ(block->blockTags->at(0).uniqueId, "n1");
    EXPECT_EQ(block->shareParseTaskStatus, 2);

    // A tag change keeps its note through its own JSON form.
    const BlockTags tags = BlockTags::fromJson(block->blockTags->at(0).toJson().toVariantMap());
    EXPECT_EQ(tags.uniqueId, "n1");
    EXPECT_EQ(tags.name, "t");

    EXPECT_FALSE(SyncInsertBlock::fromJson(QVariantMap{{"unique_id", "n1"}})) << "type is required";
    // An attr that is not a map is dropped and the block is kept, whereas a missing type refuses
    // it.
    const auto badAttr = SyncInsertBlock::fromJson(QVariantMap{{"type", 1}, {"attr", "text"}});
    ASSERT_TRUE(badAttr);
    EXPECT_TRUE(badAttr->attr.isEmpty());
}

TEST_F(TagRecordsTest, LinkAndQuoteRows) {
    // Types are swapped on reading: the number 0 becomes the text "0" and the text "1" becomes the
    // number 1. The user id that was not given is written as null, not left out.
    const BlockTagModel link = BlockTagModel::fromJson(QVariantMap{{"unique_id", "n1"}, {"name", "t"}, {"status", 0}, {"action", "1"}});
    EXPECT_EQ(link.status, "0");
    EXPECT_EQ(link.action, 1);
    EXPECT_EQ(link.toJson(), parseObject(R"({"unique_id":"n1","name":"t","userId":null,"status":"0","action":1})"));

    // Four values are given; action keeps its default of 0.
    BlockQuoteBean quote{"引用内容>>", "n1", "q1", "u1"};
    EXPECT_EQ(quote.toJson(),
              parseObject(R"({"title":"引用内容>>","unique_id":"n1","quote_unique_id":"q1","userId":"u1","action":0})"));
}

}  // namespace
