// The note row's content and tags are written as JSON text directly; the
// stored bytes must stay exactly what QJsonDocument wrote before, for every
// text a note can hold.
#include "beans/content_bean.h"
#include "beans/content_item.h"
#include "records_fixture.h"
#include "utils/lenient_json.h"

#include <cmath>
#include <limits>

namespace {

class JsonTextTest : public test::RecordsTest {};

QString viaDocument(const QList<ContentItem>& content) { return LenientJson::encode(contentToJson(content)); }

ContentItem textItem(const QString& insert) {
    ContentItem item;
    item.insert = insert;
    return item;
}

// Every UTF-16 code unit alone and between letters, in an insert and in a
// tag: controls, quote and backslash, DEL, Latin-1, the BMP, both kinds of
// surrogates without their partner, and the non-characters.
TEST_F(JsonTextTest, EveryCodeUnitIsEscapedAsTheDocumentWriterDoes) {
    int differing = 0;
    for (int unit = 0; unit <= 0xffff; ++unit) {
        const QChar c(static_cast<char16_t>(unit));
        const QString alone(c);
        const QString between = QStringLiteral("a") + c + QStringLiteral("b");
        const QList<ContentItem> content{textItem(alone), textItem(between)};
        const QStringList tags{alone, between};
        if (contentJsonText(content) != viaDocument(content) ||
            LenientJson::encode(tags) != LenientJson::encode(QJsonArray::fromStringList(tags))) {
            if (++differing <= 5) ADD_FAILURE() << "code unit " << std::hex << unit;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(JsonTextTest, SurrogatePairsAndBrokenPairsAsTheDocumentWriterDoes) {
    const auto unit = [](int u) { return QChar(static_cast<char16_t>(u)); };
    QStringList texts;
    for (int high : {0xd800, 0xd83d, 0xdbff})
        for (int low : {0xdc00, 0xde00, 0xdfff}) {
            texts << QString(unit(high)) + unit(low);                         // a pair
            texts << QString(unit(low)) + unit(high);                         // the wrong order
            texts << QString(unit(high)) + unit(high) + unit(low);            // a lone one, then a pair
            texts << QString(unit(high)) + QStringLiteral("x") + unit(low);   // split by a letter
            texts << QStringLiteral("x") + unit(high);                        // a high one at the end
        }
    texts << QStringLiteral("😀 笔记 #标签 \"q\" \\ \n\t\r\b\f\x01\x1f\x7f");
    texts << QString() << QStringLiteral("");  // null and empty: both ""
    for (const QString& text : texts) {
        const QList<ContentItem> content{textItem(text)};
        EXPECT_EQ(contentJsonText(content), viaDocument(content)) << text.toStdU16String().size();
        const QStringList tags{text, text};
        EXPECT_EQ(LenientJson::encode(tags), LenientJson::encode(QJsonArray::fromStringList(tags)));
    }
    EXPECT_EQ(LenientJson::encode(QStringList{}), LenientJson::encode(QJsonArray{}));
}

// Every attribute alone, all of them together, and the edges of the numbers.
TEST_F(JsonTextTest, AttributesInEveryFormAsTheDocumentWriterDoes) {
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QList<Attributes> forms;
    for (ElementType type : {ElementType::text, ElementType::tag, ElementType::link, ElementType::quote})
        forms << Attributes::ofType(type);
    forms << Attributes{};  // no type set: written as text
    for (qint64 n : {qint64(0), qint64(-1), qint64(1), qint64(9007199254740993LL), kMin, kMax}) {
        Attributes a;
        a.header = n;
        forms << a;
        Attributes b;
        b.indent = n;
        forms << b;
    }
    for (bool on : {true, false}) {
        Attributes a;
        a.bold = on;
        forms << a;
        Attributes b;
        b.underline = on;
        forms << b;
    }
    for (double size : {14.0, 14.5, -0.0, 1e20, 1e-7, std::nan(""), std::numeric_limits<double>::infinity()}) {
        Attributes a;
        a.size = size;
        forms << a;
    }
    for (const QString& value : {QString(), QStringLiteral(""), QStringLiteral("#ff0000"), QStringLiteral("a\"b\\c")}) {
        Attributes a;
        a.font = a.color = a.background = a.link = a.list = value;
        forms << a;
    }
    Attributes all = Attributes::ofType(ElementType::link);
    all.header = 2;
    all.bold = true;
    all.underline = false;
    all.font = QStringLiteral("serif");
    all.size = 12.5;
    all.color = QStringLiteral("red");
    all.background = QStringLiteral("blue");
    all.link = QStringLiteral("https://example.com/?a=1&b=\"2\"");
    all.list = QStringLiteral("bullet");
    all.indent = 3;
    forms << all;

    QList<ContentItem> content;
    for (const Attributes& a : forms) {
        ContentItem item = textItem(QStringLiteral("x"));
        item.attributes = a;
        const QList<ContentItem> one{item};
        EXPECT_EQ(contentJsonText(one), viaDocument(one)) << viaDocument(one).toStdString();
        content << item;
    }
    EXPECT_EQ(contentJsonText(content), viaDocument(content));
    EXPECT_EQ(contentJsonText({}), viaDocument({}));
}

// The row a note is stored as, from stored content text as the pull and the
// editor give it (a quote's embed, formatting, text needing escapes).
TEST_F(JsonTextTest, NoteRowKeepsTheStoredContentAndTagText) {
    const char* stored =
        R"([{"insert":"hi \"there\"\\ 😀\n","attributes":{"bold":true,"header":1,"size":"14.0","type":"text"}},)"
        R"({"insert":{"styled-embedQuote-mention":{"id":"q1","text":"quoted"}},"attributes":{"type":"quote"}},)"
        R"({"insert":"#标签","attributes":{"type":"tag","color":"#ff0000"}}])";
    ContentBean note = ContentBean::fromJson(
        QVariantMap{{"unique_id", "n1"}, {"content", QString::fromUtf8(stored)}, {"tags", QStringList{"标签", "a\"b"}}});
    ASSERT_EQ(note.content.size(), 3);
    const QVariantMap row = note.toDBJson();
    EXPECT_EQ(row.value("content").toString(), viaDocument(note.content));
    EXPECT_EQ(row.value("tags").toString(), LenientJson::encode(QJsonArray::fromStringList(note.tags)));
    EXPECT_EQ(ContentBean::fromJson(row).content.size(), 3) << "the written text reads back";
}

// A note row's attachments are written as JSON text directly: the same
// bytes as the document of their JSON objects, for empty, null and escaped
// texts, every integer's edge values and meta information.
TEST_F(JsonTextTest, AttachmentTextIsWhatTheDocumentWriterWrites) {
    Media full;
    full.id = "f1";
    full.path = "u1/f1/a b.png";
    full.url = "https://cdn.test/a?b=\"c\"&d=\\e";
    full.locationThumbPath = "/home/u/缩略图.jpg";
    full.locationPath = QString(QChar(0xd800)) + "tab\there\n";
    full.name = "IMG_😀.jpg";
    full.createTime = "1711334255";
    full.isTranslationText = 1;
    full.translationText = "译文 \u0001";
    full.size = 482113;
    full.duration = 9;
    full.action = 2;
    Media empties;
    empties.id = empties.path = empties.url = empties.name = QLatin1String("");
    empties.createTime = QString();
    Media extremes;
    extremes.size = std::numeric_limits<qint64>::max();
    extremes.duration = std::numeric_limits<qint64>::min();
    extremes.action = -1;
    extremes.isTranslationText = 9007199254740993LL;  // 2^53 + 1
    Media nullMeta;
    nullMeta.metaInfo = QJsonValue(QJsonValue::Null);
    Media withMeta;
    withMeta.metaInfo = QJsonObject{{"w", 800}, {"h", 600.5}, {"tag", "x"}};
    const QList<QList<Media>> lists{{Media()}, {full}, {empties}, {extremes}, {nullMeta},
                                    {full, empties, extremes}, {withMeta}, {full, withMeta}};
    for (qsizetype i = 0; i < lists.size(); ++i) {
        ContentBean note;
        note.attachment = lists.at(i);
        QJsonArray objects;
        for (const Media& m : lists.at(i)) objects.append(m.toJson());
        EXPECT_EQ(note.toDBJson().value("attachment").toString(), LenientJson::encode(objects)) << i;
    }
    ContentBean none;
    EXPECT_TRUE(none.toDBJson().value("attachment").isNull());
}

// Stored and pulled content text is read from its JSON document directly,
// not through variant maps: every item the same as the variant path reads
// from the same text, and the same errors for text that is not content.
TEST_F(JsonTextTest, ContentTextReadsAsTheVariantPathReadsIt) {
    const char* texts[] = {
        R"([{"insert":"plain\n"}])",
        (R"([{"insert":"a","attributes":{"bold":true,"underline":false,"header":2,"indent":"3","size":"14.5",)"
         R"("font":"serif","color":"#fff","background":"","link":"https://x","list":"bullet","type":"link"}}])"),
        R"([{"insert":"n","attributes":{"size":14,"header":2.0,"indent":1.5,"bold":"true","type":"nonsense"}}])",
        R"([{"insert":"n","attributes":{"size":null,"header":null,"font":null,"color":5,"link":true}}])",
        R"([{"insert":"n","attributes":{"size":"big","header":9007199254740993}}])",
        R"([{"insert":{"styled-embedQuote-mention":{"id":"q1","n":9007199254740993,"f":1.5}},"attributes":{"type":"quote"}}])",
        R"([{"insert":12},{"insert":true},{"insert":null},{},{"attributes":[]},{"attributes":"x"}])",
        R"([{"insert":"😀\u0000\ud800 笔记"}])",
        R"([])",
    };
    const auto viaVariants = [](const QString& text) {
        QList<ContentItem> items;
        for (const QVariant& op : LenientJson::decode(text, nullptr).toList()) items << ContentItem::fromJson(op.toMap());
        return items;
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        QString error;
        const auto direct = contentItemsOf(text, &error);
        ASSERT_TRUE(direct) << raw << " " << error.toStdString();
        const QList<ContentItem> expected = viaVariants(text);
        ASSERT_EQ(direct->size(), expected.size()) << raw;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(direct->at(i).insert, expected[i].insert) << raw;
            EXPECT_EQ(direct->at(i).insert.isNull(), expected[i].insert.isNull()) << raw;
            EXPECT_EQ(direct->at(i).toJson(), expected[i].toJson()) << raw;
            EXPECT_EQ(direct->at(i).attributes.toEditJson(), expected[i].attributes.toEditJson()) << raw;
            EXPECT_EQ(direct->at(i).attributes.toShowJson(), expected[i].attributes.toShowJson()) << raw;
        }
    }
    for (const char* bad : {"[1]", "[null]", R"({"insert":"x"})", "[{", "", "5", R"(["x"])"}) {
        QString direct, viaList;
        EXPECT_FALSE(contentItemsOf(QString::fromUtf8(bad), &direct)) << bad;
        QString listError;
        const QVariantList ops = LenientJson::listOf(QString::fromUtf8(bad), &listError);
        if (!listError.isEmpty())
            viaList = listError;
        else
            viaList = QStringLiteral("an operation is not a map");
        EXPECT_EQ(direct, viaList) << bad;
    }
    EXPECT_EQ(contentItemsOf(QStringLiteral("null"), nullptr)->size(), 0);
}

}  // namespace
