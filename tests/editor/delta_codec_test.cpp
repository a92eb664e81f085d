/*
 * Sends Delta operations through a text document and checks that they come back the same. delta()
 * parses a case's JSON, documentOf writes the operations into a fresh DeltaDocument, and
 * DeltaCodec::read exports them for comparison. The later tests look at the document itself: plain
 * text and offsets, character formats and lists, and the result of inserting or formatting in
 * place. Offsets count UTF-16 units, with one unit for an embed and one for each line end.
 */
#include "editor_fixture.h"
#include "utils/delta/delta_codec.h"
#include "widget/quill_screen/editor_look.h"
#include "widget/quill_screen/mention_embed.h"

#include <QTextBlock>
#include <QTextList>
#include <gtest/gtest.h>

using test::delta;

namespace {

// The caller owns the document and has to keep it while it uses cursors, blocks or lists taken
// from it.
std::unique_ptr<DeltaDocument> documentOf(const QJsonArray& ops) {
    auto doc = std::make_unique<DeltaDocument>();
    DeltaCodec::write(*doc, ops, EditorLook::instance());
    return doc;
}

// The name becomes the test's suffix, so it has to be unique and made of letters, digits or
// underscores. The JSON must already be in the export's own form, because it is compared with the
// export directly: two neighbouring plain inserts would come back as one and fail.
struct RoundTrip {
    const char* name;
    const char* json;
};

class DeltaRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DeltaRoundTripTest, ComesBackUnchanged) {
    const QJsonArray ops = delta(GetParam().json);
    auto doc = documentOf(ops);
    EXPECT_EQ(DeltaCodec::read(*doc), ops);
    // Written again from its own export, the document is the same.
    EXPECT_EQ(DeltaCodec::read(*documentOf(DeltaCodec::read(*doc))), ops);
}

// Two equal quote embeds side by side stay two operations, where equal neighbouring text would be
// joined. The size "14.0" is a string and has to come back as one, not as a number.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DeltaRoundTripTest,
    ::testing::Values(
        RoundTrip{"Plain", R"([{"insert":"hello world\nsecond line\n"}])"},
        RoundTrip{"BoldAndUnderline",
                  R"([{"insert":"a "},{"attributes":{"bold":true},"insert":"bold"},{"insert":" "},
                      {"attributes":{"bold":true,"underline":true},"insert":"both"},{"insert":"\n"}])"},
        RoundTrip{"Highlight", R"([{"attributes":{"background":"#FFEE00"},"insert":"marked"},{"insert":" not\n"}])"},
        RoundTrip{"TagWithItsPlainBlank",
                  R"([{"insert":"see "},{"attributes":{"type":"tag"},"insert":"#work"},{"insert":" done\n"}])"},
        RoundTrip{"QuoteEmbedBetweenBlanks",
                  R"([{"insert":"a "},{"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"u1"}}},
                      {"insert":"  b\n"}])"},
        RoundTrip{"TwoQuotesSideBySide",
                  R"([{"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"u1"}}},
                      {"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"u1"}}},{"insert":"\n"}])"},
        RoundTrip{"TheFourListKinds",
                  R"([{"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"},
                      {"insert":"two"},{"attributes":{"list":"ordered"},"insert":"\n"},
                      {"insert":"dot"},{"attributes":{"list":"bullet"},"insert":"\n"},
                      {"insert":"done"},{"attributes":{"list":"checked"},"insert":"\n"},
                      {"insert":"todo"},{"attributes":{"list":"unchecked"},"insert":"\n"},{"insert":"after\n"}])"},
        RoundTrip{"Header", R"([{"insert":"Title"},{"attributes":{"header":1},"insert":"\n"},{"insert":"body\n"}])"},
        RoundTrip{"Link", R"([{"attributes":{"link":"https://a.cn/x?y=1"},"insert":"a.cn"},{"insert":" after\n"}])"},
        RoundTrip{"SurrogatePairEmoji",
                  R"([{"insert":"hi 😀"},{"attributes":{"bold":true},"insert":"👍🏽x"},{"insert":" there\n"}])"},
        RoundTrip{"UnknownEmbedAndAttributes",
                  R"([{"insert":{"image":"https://x.cn/y.png"}},
                      {"attributes":{"width":"10"},"insert":{"video":{"src":"v.mp4","n":[1,2]}}},
                      {"attributes":{"font":"serif","size":"14.0","wobble":{"k":1}},"insert":"odd"},
                      {"attributes":{"indent":2,"align":"center"},"insert":"\n"}])"},
        RoundTrip{"EmptyLinesAndAListAtTheEnd",
                  R"([{"insert":"\n\n"},{"attributes":{"list":"bullet"},"insert":"\n"}])"},
        RoundTrip{"EmptyDocument", R"([{"insert":"\n"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeltaCodecTest, ExportIsCanonical) {
    // Neighbours joined, empty inserts dropped, a final "\n" added.
    EXPECT_EQ(DeltaCodec::read(*documentOf(delta(R"([{"insert":"a"},{"insert":""},{"insert":"b"}])"))),
              delta(R"([{"insert":"ab\n"}])"));
    // Writing no operations and writing nothing at all both end in the same single line end.
    EXPECT_EQ(DeltaCodec::read(*documentOf(QJsonArray())), delta(R"([{"insert":"\n"}])"));
    EXPECT_EQ(DeltaCodec::read(DeltaDocument()), delta(R"([{"insert":"\n"}])"));
    // Compared as text so that the key order shows: "z" goes in first, but "a" comes out first.
    // The added line end does not take over the attributes of "x", so it stays an operation of its
    // own.
    EXPECT_EQ(Delta::toJsonText(DeltaCodec::read(*documentOf(delta(R"([{"insert":"x","attributes":{"z":1,"a":2}}])")))),
              R"([{"attributes":{"a":2,"z":1},"insert":"x"},{"insert":"\n"}])");
}

TEST(DeltaCodecTest, PlainTextAndOffsetsAroundAnEmbed) {
    auto doc = documentOf(delta(
        R"([{"insert":"a😀"},{"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"u1"}}},
            {"insert":" b\nc\n"}])"));
    const QString plain = DeltaCodec::plainText(*doc);
    EXPECT_EQ(plain, QString::fromUtf8("a😀\uFFFC b\nc\n"));
    // The units are a at 0, the emoji at 1 and 2, the embed at 3, blank, b and line end at 4 to 6,
    // then c and its line end at 7 and 8.
    EXPECT_EQ(DeltaCodec::length(*doc), 9) << "UTF-16 units, one for the embed, one per line end";
    EXPECT_FALSE(DeltaCodec::embedAt(*doc, 2).has_value()) << "the emoji's second unit";
    ASSERT_TRUE(DeltaCodec::embedAt(*doc, 3).has_value());
    EXPECT_EQ(DeltaCodec::embedAt(*doc, 3)->value(MentionEmbed::kType).toObject().value("unique_id"), "u1");
    EXPECT_FALSE(DeltaCodec::embedAt(*doc, 4).has_value());
    EXPECT_EQ(DeltaCodec::read(*doc, 3, 4),
              delta(R"([{"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"u1"}}}])"));
    // The end offset is exclusive: 4 to 8 takes the units 4 to 7. Unlike an export of the whole
    // document, a range gets no line end added.
    EXPECT_EQ(DeltaCodec::read(*doc, 4, 8), delta(R"([{"insert":" b\nc"}])"));
    EXPECT_EQ(MentionEmbedBuilder::toPlainText(*DeltaCodec::embedAt(*doc, 3)), QString::fromUtf8("@引用内容>>"));
}

TEST(DeltaCodecTest, TheLookFollowsTheAttributes) {
    auto doc = documentOf(delta(
        R"([{"attributes":{"type":"tag"},"insert":"#t"},{"insert":" "},{"attributes":{"bold":true},"insert":"b"},
            {"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"},
            {"insert":"two"},{"attributes":{"list":"ordered"},"insert":"\n"},
            {"insert":"gap\nthree"},{"attributes":{"list":"ordered"},"insert":"\n"},
            {"insert":"box"},{"attributes":{"list":"checked"},"insert":"\n"}])"));
    // QTextCursor::charFormat gives the format of the character before the cursor, so position 1
    // reads the "#" and position 4 reads the bold "b" at offset 3.
    QTextCursor at(doc.get());
    at.setPosition(1);
    EXPECT_EQ(at.charFormat().foreground().color(), EditorLook::kTag);
    at.setPosition(4);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    const QTextBlock first = doc->begin();
    ASSERT_NE(first.textList(), nullptr);
    EXPECT_EQ(first.textList(), first.next().textList()) << "neighbouring ordered lines share one list";
    EXPECT_EQ(first.next().next().textList(), nullptr);
    const QTextBlock three = first.next().next().next();
    ASSERT_NE(three.textList(), nullptr);
    EXPECT_NE(three.textList(), first.textList()) << "numbering restarts after a plain line";
    // itemNumber counts from 0, so this line is the first of its own list.
    EXPECT_EQ(three.textList()->itemNumber(three), 0);
    EXPECT_EQ(three.next().blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
}

TEST(DeltaCodecTest, InsertingADeltaSplitsTheLineAsTheDeltaSays) {
    auto doc = documentOf(delta(R"([{"insert":"xyz"},{"attributes":{"header":2},"insert":"\n"}])"));
    QTextCursor cursor(doc.get());
    cursor.setPosition(2);
    const int n = DeltaCodec::insert(cursor, delta(R"([{"insert":"a"},{"attributes":{"list":"bullet"},"insert":"\n"}])"),
                                     EditorLook::instance());
    // The inserted text is two units long, "a" and a line end, so the cursor moves from 2 to 4,
    // the start of "z". The line end that came in closes "xya" and makes it a bullet line, while
    // the old line end stays behind "z" with its header.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(cursor.position(), 4);
    EXPECT_EQ(DeltaCodec::read(*doc),
              delta(R"([{"insert":"xya"},{"attributes":{"list":"bullet"},"insert":"\n"},
                        {"insert":"z"},{"attributes":{"header":2},"insert":"\n"}])"));
}

TEST(DeltaCodecTest, FormattingKeepsOtherAttributesAndLeavesLineEnds) {
    auto doc = documentOf(delta(R"([{"attributes":{"bold":true},"insert":"ab"},{"insert":"c\nd"},
                                    {"attributes":{"list":"bullet"},"insert":"\n"}])"));
    // The text is a, b, c, line end, d, line end at offsets 0 to 5. The range runs over the line
    // end at 3, yet only b, c and d get the tag, and b keeps its bold.
    DeltaCodec::formatText(*doc, 1, 5, "type", "tag", EditorLook::instance());
    EXPECT_EQ(DeltaCodec::read(*doc),
              delta(R"([{"attributes":{"bold":true},"insert":"a"},{"attributes":{"bold":true,"type":"tag"},"insert":"b"},
                        {"attributes":{"type":"tag"},"insert":"c"},{"insert":"\n"},{"attributes":{"type":"tag"},"insert":"d"},
                        {"attributes":{"list":"bullet"},"insert":"\n"}])"));
    // A null value removes the attribute instead of storing a null, so the runs that differed only
    // by the tag join again. For formatLine the empty range at 0 is enough to reach the whole
    // first line.
    DeltaCodec::formatText(*doc, 0, 6, "type", QJsonValue(), EditorLook::instance());
    DeltaCodec::formatLine(*doc, 0, 0, "list", "ordered", EditorLook::instance());
    EXPECT_EQ(DeltaCodec::read(*doc),
              delta(R"([{"attributes":{"bold":true},"insert":"ab"},{"insert":"c"},{"attributes":{"list":"ordered"},"insert":"\n"},
                        {"insert":"d"},{"attributes":{"list":"bullet"},"insert":"\n"}])"));
    // Neighbouring list lines share a QTextList only if they are of the same kind.
    EXPECT_NE(doc->begin().textList(), doc->begin().next().textList());
}

}  // namespace
