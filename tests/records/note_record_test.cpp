/*
 * Checks that a note survives the trip between the in-memory record, the database row and the JSON
 * object, and pins what the reader falls back to when input is absent, mistyped or broken. The row
 * tests and the JSON tests both read through ContentBean::fromJson, so a changed default shows up
 * in both. Round trips start from fullNote(), while the fallback tests feed small maps holding
 * just the keys in question and rely on the missing ones being tolerated. The last tests cover the
 * items, attributes and media that a note is made of, along with values derived from its fields.
 */
#include "beans/content_bean.h"
#include "records_fixture.h"
#include "utils/app_storage_util.h"
#include "utils/lenient_json.h"

#include <QJsonDocument>

namespace {

using test::parseList;
using test::parseObject;

class NoteRecordTest : public test::RecordsTest {};

// Values here are picked to differ from the reader's fallbacks where the other tests show them:
// status 2 and not 1, isCollect 1 and not 0, type "textAndImage" and not "text". A field lost on
// the way would come back as its fallback and fail the comparison. Keep that difference when
// changing a value.
ContentBean fullNote() {
    ContentBean note;
    note.id = "01HZX";
    note.uniqueId = "01HZX";
    note.userId = "u-1";
    note.parentId = "parent-9";
    note.isPinned = 1;
    note.createTime = 1711334255;
    note.updateTime = 1711334299;
    note.type = "textAndImage";
    note.tags = {"work"};
    // isPolishSuccess has to stay false: true outranks polishStateCode, and polishState() would
    // then give polishComplete where the row test expects polishError for code 3.
    note.attr = QJsonObject{{"isPolishSuccess", false}, {"place", "上海"}};
    ContentItem text;
    // The trailing space matters, because item texts are joined without a separator: "hello " and
    // "#work" make the search text "hello #work".
    text.insert = "hello ";
    ContentItem tag;
    tag.insert = "#work";
    tag.attributes = Attributes::ofType(ElementType::tag);
    tag.attributes.bold = true;
    ContentItem quote;
    // A quote keeps its payload as JSON text inside insert. It has to come back unchanged, and it
    // adds nothing to the search text.
    quote.insert = R"({"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"q-1"}})";
    quote.attributes = Attributes::ofType(ElementType::quote);
    note.content = {text, tag, quote};
    Media media;
    media.id = "f-1";
    media.path = "oss/a.png";
    media.url = "https://cdn.example.com/a.png";
    media.name = "a.png";
    media.size = 2048;
    media.duration = 12;
    media.action = 1;
    media.createTime = "1711334255";
    note.attachment = {media};
    note.isUploadSuccess = UploadStatusType::uploadFail;
    note.isDownloadSuccess = -1;
    note.status = 2;
    note.isCollect = 1;
    note.isTodo = 1;
    note.isToBottom = 1;
    note.fileDuration = 33;
    note.noteStatus = BlockActiveType::edit;
    note.isTranslationText = TransTexting::transTextFail;
    note.isParse = IsParse::parseFail;
    note.isShowParseFail = 0;
    note.voiceConvertText = "转写";
    note.polishStateCode = 3;
    return note;
}

// SQLite may hand integer columns back as text; the reader must not care.
QVariantMap withIntegersAsText(QVariantMap row) {
    // The map came in by value, so the caller's row keeps its integers. Just the two integer types
    // are turned into text; strings, nulls and other types pass through untouched.
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it->typeId() == QMetaType::LongLong || it->typeId() == QMetaType::Int) *it = it->toString();
    return row;
}

TEST_F(NoteRecordTest, RowFormReadBackKeepsEveryStoredField) {
    ContentBean original = fullNote();
    const QVariantMap row = original.toDBJson();
    // Built from the text and tag items; the quote that follows them leaves no trace.
    EXPECT_EQ(row.value("searchStr").toString(), "hello #work");
    EXPECT_EQ(row.value("tags").toString(), R"(["work"])");

    // The same expectations run on the row as written and on its all-text twin, so 1711334255 and
    // "1711334255" must read as the same createTime.
    for (const QVariantMap& input : {row, withIntegersAsText(row)}) {
        const ContentBean back = ContentBean::fromJson(input);
        EXPECT_EQ(back.id, original.id);
        EXPECT_EQ(back.uniqueId, original.uniqueId);
        EXPECT_EQ(back.userId, original.userId);
        EXPECT_EQ(back.parentId, original.parentId);
        EXPECT_EQ(back.isPinned, 1);
        EXPECT_EQ(back.createTime, 1711334255);
        EXPECT_EQ(back.updateTime, 1711334299);
        EXPECT_EQ(back.type, "textAndImage");
        // The row holds tags as the text ["work"], which the reader does not turn back into a
        // list. A real JSON list is read, as the JSON form test shows.
        EXPECT_TRUE(back.tags.isEmpty()) << "tags live in their own table";
        EXPECT_EQ(back.attr, original.attr);
        // Asserts and does not merely expect, since the lines below index up to content[2] and
        // would run past the end of a shorter list.
        ASSERT_EQ(back.content.size(), 3);
        EXPECT_EQ(back.content[1].attributes.typeOr(), ElementType::tag);
        EXPECT_EQ(back.content[1].attributes.bold, true);
        EXPECT_EQ(back.content[2].insert, original.content[2].insert);
        EXPECT_EQ(back.searchStr, "hello #work");
        ASSERT_EQ(back.attachment.size(), 1);
        // Comparing the written forms covers each key that Media writes in one step, without
        // naming the fields.
        EXPECT_EQ(back.attachment[0].toJson(), original.attachment[0].toJson());
        EXPECT_EQ(back.isUploadSuccess, UploadStatusType::uploadFail);
        EXPECT_EQ(back.isDownloadSuccess, -1);
        EXPECT_EQ(back.status, 2);
        EXPECT_EQ(back.isCollect, 1);
        EXPECT_EQ(back.isTodo, 1);
        EXPECT_EQ(back.isToBottom, 1);
        EXPECT_EQ(back.fileDuration, 33);
        EXPECT_EQ(back.noteStatus, BlockActiveType::edit);
        EXPECT_EQ(back.isTranslationText, TransTexting::transTextFail);
        EXPECT_EQ(back.isParse, IsParse::parseFail);
        EXPECT_EQ(back.isShowParseFail, 0);
        EXPECT_EQ(back.voiceConvertText, "转写");
        EXPECT_EQ(back.polishStateCode, 3);
        EXPECT_EQ(back.polishState(), PolishStateEnum::polishError);
    }
}

TEST_F(NoteRecordTest, RowOfAnEmptyNoteUsesTheDefaultsAndReadsBackToThem) {
    ContentBean empty;
    // These three are cleared so that the row writer has to supply the values itself: status 1,
    // is_collect 0 and isParse 0.
    empty.status.reset();
    empty.isCollect.reset();
    empty.isParse.reset();
    const QVariantMap row = empty.toDBJson();
    // An empty type is stored as the number 1, which reads back as "text" further down, so the
    // type does not return as the empty value it started from.
    EXPECT_EQ(row.value("type"), 1);
    EXPECT_EQ(row.value("status"), 1);
    EXPECT_EQ(row.value("is_collect"), 0);
    EXPECT_EQ(row.value("isParse"), 0);
    // Tags without entries are stored as the four-letter text null, while content, searchStr and
    // attr are true nulls. Code that queries the row has to tell the two apart.
    EXPECT_EQ(row.value("tags"), "null");
    // QVariantMap::value() gives an invalid variant for a missing key, and that counts as null
    // too, so these three checks accept a stored null as well as an absent key.
    EXPECT_TRUE(row.value("content").isNull());
    EXPECT_TRUE(row.value("searchStr").isNull());
    EXPECT_TRUE(row.value("attr").isNull());

    const ContentBean back = ContentBean::fromJson(row);
    EXPECT_EQ(back.createTime, 0);
    EXPECT_EQ(back.updateTime, 0);
    EXPECT_EQ(back.fileDuration, 0);
    EXPECT_EQ(back.status, 1);
    EXPECT_EQ(back.type, "text");
    EXPECT_TRUE(back.content.isEmpty());
    EXPECT_TRUE(back.searchStr.isNull());
}

// One value is read into two fields whose defaults differ. A rejected input therefore shows as 1
// and 0, while an accepted one gives the same number twice.
struct LenientCase {
    const char* label;
    QVariant value;
    qint64 status;      // default 1
    qint64 createTime;  // default 0
};

TEST_F(NoteRecordTest, IntegersAreReadLeniently) {
    // Text must be a whole integer after trimming: " 7 " gives 7 but "3.0" is refused, although
    // the real number 3.0 is taken as 3. For the boolean it is createTime 0 that proves the
    // refusal, since status 1 could also mean that true was read as 1. The last row is 2^53 + 1,
    // which a detour through a double would turn into 9007199254740992.
    const LenientCase cases[] = {
        {"number", 7, 7, 7},
        {"text", "7", 7, 7},
        {"text with blanks", " 7 ", 7, 7},
        {"empty text", "", 1, 0},
        {"not a number", "x", 1, 0},
        {"whole real", 3.0, 3, 3},
        {"fraction", 3.5, 1, 0},
        {"fraction text", "3.0", 1, 0},
        {"null", QVariant(), 1, 0},
        {"boolean", true, 1, 0},
        {"beyond 64 bits", "99999999999999999999", 1, 0},
        {"exact 64-bit text", "9007199254740993", 9007199254740993LL, 9007199254740993LL},
    };
    for (const auto& c : cases) {
        const ContentBean note = ContentBean::fromJson(QVariantMap{{"status", c.value}, {"create_time", c.value}});
        EXPECT_EQ(note.status, c.status) << c.label;
        EXPECT_EQ(note.createTime, c.createTime) << c.label;
    }
}

TEST_F(NoteRecordTest, StateCodesOutsideTheirRangeFallBack) {
    // One code is fed to three fields with different ranges, so each row shows where one field
    // accepts it and another falls back.
    struct Case {
        QVariant value;
        std::optional<UploadStatusType> upload;
        TransTexting trans;
        IsParse parse;
    };
    // Code 4 separates the ranges: it is syncFail for the upload and parseSuccess for the parse,
    // but no translation state, so that field falls back to unTransText. Code 0 gives notUpload,
    // which differs from the upload fallback and so proves that 0 is read as a code. Text counts
    // as well: "3" behaves as the number 3.
    const Case cases[] = {
        {7, UploadStatusType::uploadSuccess, TransTexting::unTransText, IsParse::unParse},
        {-1, UploadStatusType::uploadSuccess, TransTexting::unTransText, IsParse::unParse},
        {"x", UploadStatusType::uploadSuccess, TransTexting::unTransText, IsParse::unParse},
        {"", UploadStatusType::uploadSuccess, TransTexting::unTransText, IsParse::unParse},
        {"3", UploadStatusType::uploadFail, TransTexting::transTextFail, IsParse::parseFail},
        {0, UploadStatusType::notUpload, TransTexting::unTransText, IsParse::unParse},
        {4, UploadStatusType::syncFail, TransTexting::unTransText, IsParse::parseSuccess},
    };
    for (const auto& c : cases) {
        const ContentBean note = ContentBean::fromJson(
            QVariantMap{{"isUploadSuccess", c.value}, {"isTranslationText", c.value}, {"isParse", c.value}});
        EXPECT_EQ(note.isUploadSuccess, c.upload) << c.value.toString().toStdString();
        EXPECT_EQ(note.isTranslationText, c.trans) << c.value.toString().toStdString();
        EXPECT_EQ(note.isParse, c.parse) << c.value.toString().toStdString();
    }
    // A missing key leaves the upload state unset, while a present but unusable value becomes
    // uploadSuccess. Callers can thus tell "not given" from "given badly".
    EXPECT_FALSE(ContentBean::fromJson(QVariantMap{}).isUploadSuccess.has_value());
}

TEST_F(NoteRecordTest, ContentFormsAndBrokenContent) {
    // The text null counts as content that was read and found empty, so the search text is set to
    // an empty string and is not left null.
    const ContentBean fromNullText = ContentBean::fromJson(QVariantMap{{"content", "null"}});
    EXPECT_TRUE(fromNullText.content.isEmpty());
    EXPECT_EQ(fromNullText.searchStr, "");
    // Needed beside the comparison above, because a null QString compares equal to "".
    EXPECT_FALSE(fromNullText.searchStr.isNull());

    // Empty text and an empty list are passed over before any search text is made, so searchStr
    // stays null here, unlike for the text null.
    for (const QVariant& skipped : {QVariant(""), QVariant(QVariantList{})}) {
        const ContentBean note = ContentBean::fromJson(QVariantMap{{"content", skipped}});
        EXPECT_TRUE(note.content.isEmpty());
        EXPECT_TRUE(note.searchStr.isNull());
    }

    // The content may also arrive as a list already parsed. The joined text " a b" is trimmed at
    // its ends to "a b", and a link's text is part of it.
    const ContentBean fromList = ContentBean::fromJson(
        QVariantMap{{"content", parseList(R"([{"insert":" a "},{"insert":"b","attributes":{"type":"link"}}])")}});
    ASSERT_EQ(fromList.content.size(), 2);
    EXPECT_EQ(fromList.content[1].attributes.typeOr(), ElementType::link);
    EXPECT_EQ(fromList.searchStr, "a b");

    // A broken content never stops the rest of the note from being read.
    for (const char* broken : {"[{\"insert\":", "{\"insert\":\"a\"}", "[1,2]"}) {
        // Three kinds of damage are tried: JSON that stops midway, an object in place of the list,
        // and a list whose entries are numbers and not items. All of them leave the content empty
        // and searchStr null, and status 2 shows that reading went on.
        const ContentBean note =
            ContentBean::fromJson(QVariantMap{{"content", broken}, {"unique_id", "n1"}, {"status", 2}});
        EXPECT_TRUE(note.content.isEmpty()) << broken;
        EXPECT_TRUE(note.searchStr.isNull()) << broken;
        EXPECT_EQ(note.status, 2) << broken;
    }
    const ContentBean badAttr = ContentBean::fromJson(QVariantMap{{"attr", "{oops"}, {"attachment", "[{"}});
    EXPECT_TRUE(badAttr.attr.isEmpty());
    EXPECT_TRUE(badAttr.attachment.isEmpty());
}

TEST_F(NoteRecordTest, IdTypeAndOwnerFallbacks) {
    // Has to be stored before the note is read, since fromJson looks up the stored user when the
    // map names no owner.
    AppStorageUtil::put("userId", "stored-user");
    const ContentBean note = ContentBean::fromJson(QVariantMap{{"unique_id", "n-7"}, {"type", 30}});
    // Taken from unique_id, as the map has no id key.
    EXPECT_EQ(note.id, "n-7");
    EXPECT_EQ(note.userId, "stored-user");
    EXPECT_EQ(note.type, "textAndImage");
    // A number without a known type falls back to "text", while a known one is accepted as text
    // too: "4" gives "video".
    EXPECT_EQ(ContentBean::fromJson(QVariantMap{{"type", 99}}).type, "text");
    EXPECT_EQ(ContentBean::fromJson(QVariantMap{{"type", "4"}}).type, "video");
}

TEST_F(NoteRecordTest, JsonFormKeepsListsAndExactNumbers) {
    ContentBean note = fullNote();
    note.createTime = 9007199254740993LL;  // beyond a double's exact range
    const QJsonObject json = note.toJson();
    EXPECT_TRUE(json.value("content").isArray());
    EXPECT_EQ(json.value("tags").toArray(), QJsonArray{"work"});
    EXPECT_EQ(json.value("attr").toObject(), note.attr);
    // The type name is turned into its number when written: "textAndImage" becomes 30, the number
    // that the fallback test reads back to the same name.
    EXPECT_EQ(json.value("type").toInt(), 30);
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // Looks at the serialised digits themselves, because a number that had gone through a double
    // would end in 992 and not 993.
    EXPECT_TRUE(text.contains("\"create_time\":9007199254740993")) << text.constData();
    EXPECT_FALSE(json.contains("quotes"));

    const ContentBean back = ContentBean::fromJson(QJsonDocument::fromJson(text).object());
    EXPECT_EQ(back.createTime, 9007199254740993LL);
    EXPECT_EQ(back.tags, note.tags);
    EXPECT_EQ(back.content.size(), 3);

    // A note without items or media leaves both keys out and does not write empty lists, so a
    // consumer has to cope with their absence.
    ContentBean bare;
    EXPECT_FALSE(bare.toJson().contains("content"));
    EXPECT_FALSE(bare.toJson().contains("attachment"));
}

TEST_F(NoteRecordTest, QuoteItemsInTheirStoredAndEditorForms) {
    ContentItem quote;
    quote.insert = R"({"styled-embedQuote-mention":{"unique_id":"q-1","title":"t"}})";
    quote.attributes = Attributes::ofType(ElementType::quote);
    // The stored form hands insert over as the same text, while the editor form below parses it
    // into an object so that its keys can be reached directly.
    EXPECT_EQ(quote.toJson().value("insert").toString(), quote.insert);
    const QJsonObject edit = quote.toEditJson();
    ASSERT_TRUE(edit.value("insert").isObject());
    EXPECT_EQ(edit.value("insert")["styled-embedQuote-mention"]["unique_id"].toString(), "q-1");

    // Text that does not parse is passed to the editor as it is, so a damaged quote is neither
    // dropped nor turned into an empty object.
    quote.insert = "not json";
    EXPECT_EQ(quote.toEditJson().value("insert").toString(), "not json");

    // The copied text skips the quote item and is trimmed, so " x " followed by the quote gives
    // "x".
    EXPECT_EQ(getCopyValue(QList<ContentItem>{ContentItem::fromJson(QVariantMap{{"insert", " x "}}), quote}), "x");
}

TEST_F(NoteRecordTest, AttributeForms) {
    // The type is written even when nothing was set; the other attributes appear only once they
    // have a value.
    EXPECT_EQ(Attributes().toJson(), parseObject(R"({"type":"text"})"));

    // Size is read from text or from a number and held as a real, but written as text with a
    // decimal part: "14" becomes 14.0 and then "14.0". A size that cannot be read becomes 12.
    const Attributes sized = Attributes::fromJson(QVariantMap{{"size", "14"}});
    EXPECT_EQ(sized.size, 14.0);
    EXPECT_EQ(sized.toJson().value("size").toString(), "14.0");
    EXPECT_EQ(Attributes::fromJson(QVariantMap{{"size", "big"}}).size, 12.0);
    EXPECT_EQ(Attributes::fromJson(QVariantMap{{"size", 14.5}}).toJson().value("size").toString(), "14.5");
    EXPECT_EQ(Attributes::fromJson(QVariantMap{{"type", "bogus"}}).type, ElementType::text);

    const Attributes a = Attributes::fromJson(QVariantMap{
        {"color", "#ff0000"}, {"link", "https://a.example"}, {"bold", true}, {"size", 16}, {"type", "link"}});
    // The display form keeps size as a number, where toJson() writes text, and leaves out
    // attributes that were not set, such as header.
    const QJsonObject show = a.toShowJson();
    EXPECT_EQ(show.value("color").toString(), "#ff0000");
    EXPECT_EQ(show.value("link").toString(), "https://a.example");
    EXPECT_EQ(show.value("size").toDouble(), 16.0);
    EXPECT_EQ(show.value("type").toString(), "link");
    EXPECT_FALSE(show.contains("header"));
    // The editor form drops color and link although both are set, and keeps bold.
    const QJsonObject edit = a.toEditJson();
    EXPECT_FALSE(edit.contains("color"));
    EXPECT_FALSE(edit.contains("link"));
    EXPECT_TRUE(edit.value("bold").toBool());
    // In contrast to toJson(), the display form of untouched attributes does not even contain the
    // type.
    EXPECT_TRUE(Attributes().toShowJson().isEmpty());
}

TEST_F(NoteRecordTest, DerivedMembers) {
    ContentBean note;
    // Blanks and the line break add nothing to the count, so a, b and c give 3.
    note.searchStr = " a b\n c ";
    EXPECT_EQ(note.textCount(), 3);

    struct Case {
        std::optional<qint64> code;
        bool polishSuccess;
        PolishStateEnum expected;
    };
    // The flag in attr beats the code: with isPolishSuccess true, even the error code 3 and the
    // running code 1 give polishComplete. Without it the code decides, and both 0 and no code at
    // all mean notStart.
    const Case cases[] = {
        {1, false, PolishStateEnum::polishUnderway}, {2, false, PolishStateEnum::polishComplete},
        {3, false, PolishStateEnum::polishError},    {0, false, PolishStateEnum::notStart},
        {std::nullopt, false, PolishStateEnum::notStart}, {3, true, PolishStateEnum::polishComplete},
        {1, true, PolishStateEnum::polishComplete},
    };
    for (const auto& c : cases) {
        note.polishStateCode = c.code;
        note.attr = c.polishSuccess ? QJsonObject{{"isPolishSuccess", true}} : QJsonObject{};
        EXPECT_EQ(note.polishState(), c.expected);
    }
    EXPECT_EQ(polishStateLabel(PolishStateEnum::polishUnderway), "AI智能处理中");
    EXPECT_EQ(enumText(IsParse::parse), "IsParse.parse");
    // The enumerator carries an underscore because delete is a C++ keyword; the text form drops
    // it.
    EXPECT_EQ(enumText(BlockActiveType::delete_), "BlockActiveType.delete");
}

TEST_F(NoteRecordTest, MediaReadsBothIdAndDurationKeys) {
    // Where both keys are present, file_id is used over id and duration over file_duration, giving
    // 7 and not 4. Numbers in text are converted, and create_time goes the other way, from the
    // number 1 to "1".
    const Media pulled = Media::fromJson(QVariantMap{
        {"id", 5}, {"file_id", "f-9"}, {"size", "300"}, {"file_duration", 4}, {"duration", "7"}, {"create_time", 1}});
    EXPECT_EQ(pulled.id, "f-9");
    EXPECT_EQ(pulled.size, 300);
    EXPECT_EQ(pulled.duration, 7);
    EXPECT_EQ(pulled.action, 0);
    EXPECT_EQ(pulled.createTime, "1");
    EXPECT_TRUE(Media::fromJson(QVariantMap{{"id", 5}}).id.isNull()) << "a numeric id is not a file id";

    // An empty medium still writes its full set of 13 keys. QJsonValue::isNull() is false for a
    // missing key, so url has to be there and hold null, while create_time is an empty string.
    const QJsonObject json = Media().toJson();
    EXPECT_EQ(json.size(), 13);
    EXPECT_TRUE(json.value("url").isNull());
    EXPECT_EQ(json.value("create_time").toString(), "");
}

}  // namespace
