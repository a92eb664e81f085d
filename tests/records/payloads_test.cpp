/*
 * Checks the payloads exchanged around notes: extraction results, polish and upload requests,
 * version notices, questionnaire records and menu entries. Readers fall into two groups that must
 * not be mixed up. Some refuse unusable input as a whole and return nothing, while the notice
 * readers return a record with the affected fields left unset or null. Requests are checked
 * through their written JSON, including which keys appear. Each test builds its own input.
 */
#include "beans/app_enums.h"
#include "beans/get_upload_token_bean.h"
#include "beans/menu_meta.h"
#include "beans/polish_request_model.h"
#include "beans/user_portrait.h"
#include "beans/version_models.h"
#include "constants/operate_item.h"
#include "extraction/parse_task.h"
#include "records_fixture.h"

#include <QJsonDocument>
#include <QSet>

namespace {

using test::parseObject;

class PayloadsTest : public test::RecordsTest {};

TEST_F(PayloadsTest, ExtractionResult) {
    // The text null and an empty list both mean that nothing was extracted. The read still
    // succeeds, with resources and content left unset.
    const auto none = ParseTaskResult::fromJson(QVariantMap{{"unique_id", "n1"}, {"resources", "null"},
                                                            {"content", QVariantList{}}, {"type", 8}});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type, "link");
    EXPECT_FALSE(none->resources);
    EXPECT_FALSE(none->content);

    const auto full = ParseTaskResult::fromJson(parseObject(R"({
        "unique_id":"n1","type":99,
        "resources":[{"resources":"https://v.example.com/1"},{"attachment":{"file_id":"f1","name":"a.mp4"}}],
        "content":[{"insert":"标题 #视频 "}]})")
                                                    .toVariantMap());
    ASSERT_TRUE(full);
    // The unknown type 99 falls back to "text" and does not fail the read.
    EXPECT_EQ(full->type, "text");
    ASSERT_TRUE(full->resources);
    ASSERT_EQ(full->resources->size(), 2);
    EXPECT_EQ(full->resources->at(0).resources, "https://v.example.com/1");
    // An entry carries a plain address or an attachment; the half that was not given is left out
    // when it is written back.
    EXPECT_FALSE(full->resources->at(0).toJson().contains("attachment"));
    ASSERT_TRUE(full->resources->at(1).attachment);
    EXPECT_EQ(full->resources->at(1).attachment->id, "f1");
    ASSERT_TRUE(full->content);
    // Tags are taken out of the item text itself, since the input names none: "#视频" ends at the
    // blank and loses its hash sign.
    EXPECT_EQ(full->content->tags, QStringList{"视频"});
    EXPECT_NE(full->content->uniqueId, "n1") << "the built note has an id of its own";

    // Bad content leaves the rest usable; a bad resource list fails the read.
    const auto badContent = ParseTaskResult::fromJson(QVariantMap{{"unique_id", "n1"}, {"content", "{oops"}});
    ASSERT_TRUE(badContent);
    EXPECT_FALSE(badContent->content);
    // The first value is not a list at all. In the second the list is sound but one entry has a
    // number where its attachment object belongs, and that single entry fails the whole result.
    EXPECT_FALSE(ParseTaskResult::fromJson(QVariantMap{{"resources", "x"}}));
    EXPECT_FALSE(ParseTaskResult::fromJson(QVariantMap{{"resources", QVariantList{QVariantMap{{"attachment", 1}}}}}));
}

TEST_F(PayloadsTest, ExtractionAndPolishRequests) {
    ParseTask task{"n1", {ContentItem::fromJson(QVariantMap{{"insert", "https://a.example.com"}})}};
    EXPECT_EQ(task.toJson().value("content").toArray().size(), 1);
    EXPECT_EQ(ReParseTask({"n1", "u"}).toJson(), parseObject(R"({"unique_id":"n1","url":"u"})"));
    EXPECT_EQ(CancelParseTask{"n1"}.toJson(), parseObject(R"({"unique_id":"n1"})"));

    PolishRequestModel a{"f1", "text"};
    PolishRequestModel b{"f1", "text", PolishCategory::unused0};
    // The first model leaves the category out and the second names one, yet they count as equal.
    // Equal models must also hash alike, or the set below could keep both.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == (PolishRequestModel{"f1", "other"}));
    EXPECT_EQ(QSet<PolishRequestModel>({a, b}).size(), 1);
    // unused0 is sent as code 3, the same number that realtimeVoice gives in the menu test, so the
    // code alone does not identify the category.
    EXPECT_EQ(b.toJson(), parseObject(R"({"unique_id":"f1","result":"text","category":3})"));
}

TEST_F(PayloadsTest, UploadTokenRequest) {
    GetUploadTokenBean bean;
    bean.fileSize = 10;
    bean.fileName = "a.wav";
    bean.fileId = "f1";
    const QJsonObject json = bean.toJson();
    // QJsonObject::keys() returns sorted names, so the expected list has to be in that order. All
    // ten keys are sent although three fields were set.
    EXPECT_EQ(json.keys(), (QStringList{"blockId", "file_id", "file_name", "file_size", "meta_info", "mime", "ord",
                                        "type", "url", "used_for"}));
    EXPECT_EQ(json.value("blockId").toString(), "");
    EXPECT_EQ(json.value("url").toString(), "");
    EXPECT_EQ(json.value("used_for").toInt(), 1);
    // A missing key would be undefined and not null, so this also proves that block_time is
    // written.
    EXPECT_TRUE(json.value("meta_info")["block_time"].isNull());
}

TEST_F(PayloadsTest, VersionRecords) {
    const auto version = SysVersion::fromJson(parseObject(
        R"({"latest_version":"1.2.0","valid_version":"1.0.0","change_blog":"x","download_url":"u","is_valid":1,"date":"d"})")
                                                  .toVariantMap());
    ASSERT_TRUE(version);
    EXPECT_EQ(version->latestVersion, "1.2.0");
    // Neither of these maps gives a usable record, so the version reader returns nothing instead
    // of filling in defaults.
    EXPECT_FALSE(SysVersion::fromJson(QVariantMap{{"is_valid", "yes"}}));
    EXPECT_FALSE(SysVersion::fromJson(QVariantMap{{"date", 5}}));

    // The notice reader is the tolerant kind: absent keys leave null fields, and all four keys are
    // still written. Reading that output again gives the same JSON, so the nulls survive the trip.
    const APPVersionSocketModel notice = APPVersionSocketModel::fromJson(QVariantMap{{"version", "2.0.0"}, {"is_required", 1}});
    EXPECT_EQ(notice.isRequired, 1);
    EXPECT_TRUE(notice.releaseContent.isNull());
    const QJsonObject json = notice.toJson();
    EXPECT_EQ(json.size(), 4);
    EXPECT_EQ(APPVersionSocketModel::fromJson(json.toVariantMap()).toJson(), json);
}

TEST_F(PayloadsTest, QuestionnaireRecordsRequireTheirKeys) {
    // The nested entries have no children key and are still read, so only the top-level category
    // shows one here.
    const char* valid = R"({"id":1,"name":"n","title":"t","parent_id":0,"level":1,"sort":2,
        "children":[{"id":2,"name":"c","title":"ct","parent_id":1,"level":2,"sort":0,"portraits":[]}],
        "portraits":[{"id":9,"name":"p","type":1,"icon":"i",
                      "relation":{"id":3,"name":"r","title":"rt","parent_id":9,"level":3,"sort":0,"portraits":[]}}]})";
    const auto category = PortraitCategoryModel::fromJson(parseObject(valid).toVariantMap());
    ASSERT_TRUE(category);
    EXPECT_EQ(category->children.size(), 1);
    ASSERT_EQ(category->portraits.size(), 1);
    ASSERT_TRUE(category->portraits[0].relation);
    EXPECT_EQ(category->portraits[0].relation->name, "r");

    // Each damaged map starts from a fresh copy of the valid one, so that a refusal can be put
    // down to the single change made to it.
    QVariantMap broken = parseObject(valid).toVariantMap();
    broken.remove("portraits");
    EXPECT_FALSE(PortraitCategoryModel::fromJson(broken));
    broken = parseObject(valid).toVariantMap();
    // Stricter than the note reader, which takes numbers in text form.
    broken["id"] = "1";
    EXPECT_FALSE(PortraitCategoryModel::fromJson(broken)) << "a text id is the wrong type";

    const UserPortraitWSModel push = UserPortraitWSModel::fromJson(QVariantMap{{"is_show_portrait", true}});
    EXPECT_EQ(push.isShowPortrait, true);
    // Only a real boolean counts here: the number 1 is not taken as true.
    EXPECT_FALSE(UserPortraitWSModel::fromJson(QVariantMap{{"is_show_portrait", 1}}).isShowPortrait);
}

TEST_F(PayloadsTest, MenuEntries) {
    EXPECT_EQ(ConetentMenuMeta(ElementEvent::mainBtn).label, "全部");
    EXPECT_EQ(ConetentMenuMeta(ElementEvent::linkBtn).icon, "assets/svg/menu/ic_link.svg");
    // Some events have no entry of their own; their label and icon are null, which a menu has to
    // allow for.
    EXPECT_TRUE(ConetentMenuMeta(ElementEvent::tagListBtn).label.isNull());
    EXPECT_TRUE(ConetentMenuMeta(ElementEvent::tagListBtn).icon.isNull());
    // The colour "#f00" and the last member stay out of the JSON, which holds just label, value
    // and icon.
    EXPECT_EQ((OperateItem{"复制", "copy", "assets/svg/ic_copy.svg", "#f00", {}}).toJson(),
              parseObject(R"({"label":"复制","value":"copy","icon":"assets/svg/ic_copy.svg"})"));
    EXPECT_EQ(enumText(AiMsgType::system_error_msg), "AiMsgType.system_error_msg");
    EXPECT_EQ(polishCategoryCode(PolishCategory::realtimeVoice), 3);
}

}  // namespace
