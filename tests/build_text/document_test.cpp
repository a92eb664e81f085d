/*
 * Checks the documents that BuildTextDocument makes from note content: the visible lines, the
 * format and properties of each kind of span, hovering, copying and hit testing. Content passes
 * through build, and the fixture's helpers turn the result into strings, positions and formats.
 * The span properties connect the parts, since hovering and hit testing have to find a span again
 * from what build stored in it. Rendering and copying are driven by tables, the rest by single
 * tests.
 */
#include "build_text_fixture.h"
#include "support/test_env.h"
#include "utils/utils.h"
#include "widget/build_text/build_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <gtest/gtest.h>

using namespace test;

namespace {

std::shared_ptr<QTextDocument> build(const QList<ContentItem>& content) {
    return BuildTextDocument::build(content, BuildTextStyle{});
}

// Hit tests need real coordinates, so the document gets a width of 400. The sample lines are short
// enough to leave empty space on the right.
std::shared_ptr<QTextDocument> laidOut(const QList<ContentItem>& content) {
    auto doc = build(content);
    doc->setTextWidth(400);
    return doc;
}

// intProperty gives 0 when the property is missing, so a character without a kind reads as
// whichever SpanKind has the value 0.
SpanKind kindAt(const QTextDocument& doc, int position) {
    return static_cast<SpanKind>(formatAt(doc, position).intProperty(SpanProperty::kind));
}

struct RenderCase {
    // Becomes part of the test's name, so it must be unique within the table and made of letters,
    // digits or underscores.
    const char* name;
    QList<ContentItem> content;
    QString shown;
};

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, ShowsTheLinesOfTheNote) { EXPECT_EQ(rendered(*build(GetParam().content)), GetParam().shown); }

// A list line gets its kind from the line end after its text, yet its marker is shown in front.
// Numbers count within a run of ordered lines: after bullets they begin at 1, and a plain line
// between two runs starts them again. A break before another item opens a new line, so "two\n"
// followed by a tag and its own separation shows an empty line, while a break at the very end of a
// note adds none.
INSTANTIATE_TEST_SUITE_P(
    Notes, RenderTest,
    ::testing::Values(
        RenderCase{"TwoLinesAnEmptyLineThenTheTag", {textItem("one\ntwo\n"), tagItem("#t")}, "one\ntwo\n\n#t"},
        RenderCase{"NoTrailingEmptyLine", {textItem("hello\n")}, "hello"},
        RenderCase{"BulletsThenNumbers",
                   {textItem("a"), listEnd("bullet"), textItem("b"), listEnd("bullet"), textItem("c"), listEnd("ordered"),
                    textItem("d"), listEnd("ordered")},
                   "  •  a\n  •  b\n  1. c\n  2. d"},
        RenderCase{"NumberingRestartsAfterAParagraph",
                   {textItem("a"), listEnd("ordered"), textItem("b"), listEnd("ordered"), textItem("plain\n"),
                    textItem("c"), listEnd("ordered")},
                   "  1. a\n  2. b\nplain\n  1. c"},
        RenderCase{"CheckBoxes",
                   {textItem("done"), listEnd("checked"), textItem("todo"), listEnd("unchecked")},
                   "  [x]  done\n  [ ]  todo"},
        RenderCase{"QuoteShowsItsTitle",
                   {textItem("see "), quoteItem("Plan", "u1"), textItem(" ok")},
                   "see Plan ok"},
        RenderCase{"BrokenQuoteShowsNothingElseUnaffected",
                   {textItem("a "), [] {
                        // The JSON ends right after its key, so it cannot be parsed. The item
                        // keeps its quote type and shows nothing, while the text around it still
                        // appears.
                        ContentItem q = quoteItem("x", "y");
                        q.insert = QStringLiteral("{\"styled-embedQuote-mention\": ");
                        return q;
                    }(),
                    [] {
                        ContentItem q = quoteItem("x", "y");
                        q.insert = QString();
                        return q;
                    }(),
                    textItem("b")},
                   "a b"},
        RenderCase{"MarkupInNoteTextIsText",
                   {textItem("<b>x</b> <img src=\"file:///etc/passwd\"> **y**")},
                   "<b>x</b> <img src=\"file:///etc/passwd\"> **y**"},
        RenderCase{"EmptyNote", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers attributes an item may carry but the document ignores: the size stays 14 instead of 30,
// and neither the indent nor the red colour is applied.
TEST(BuildTextDocumentTest, HeaderFontSizeAndIndentChangeNothing) {
    ContentItem header = textItem("Title");
    header.attributes.header = 1;
    header.attributes.size = 30;
    header.attributes.font = QStringLiteral("serif");
    header.attributes.indent = 3;
    header.attributes.color = QStringLiteral("#FFFF0000");
    auto doc = build({header, listEnd(QString())});
    const QTextCharFormat f = formatAt(*doc, 0);
    EXPECT_EQ(f.font().pixelSize(), 14);
    EXPECT_EQ(f.foreground().color(), QColor::fromRgba(0xFF242424)) << "plain text keeps its own colour";
    EXPECT_EQ(doc->begin().blockFormat().indent(), 0);
    // The first style value scales the font: 14 * 1.5 = 21. The temporary document lives until the
    // end of the whole expression, so reading its first fragment in one chain is valid.
    EXPECT_EQ(BuildTextDocument::build({header}, BuildTextStyle{1.5, std::nullopt})->begin().begin().fragment().charFormat().font().pixelSize(), 21);
}

// The outcome depends on how the text is split into items. "abc\n" as one bold item is drawn with
// normal weight, whereas "abc" followed by a line end of its own keeps the bold.
TEST(BuildTextDocumentTest, BoldLineEndsAreDrawnPlainButABoldWordBeforeASeparateLineEndIsBold) {
    auto inline_ = build({boldItem("abc\n")});
    EXPECT_EQ(rendered(*inline_), "abc");
    EXPECT_EQ(formatAt(*inline_, 0).fontWeight(), QFont::Normal);
    auto separate = build({boldItem("abc"), textItem("\n")});
    EXPECT_EQ(formatAt(*separate, 0).fontWeight(), QFont::Bold);
}

TEST(BuildTextDocumentTest, PlainTextTakesUnderlineAndBackground) {
    ContentItem item = textItem("marked");
    item.attributes.underline = true;
    item.attributes.background = QStringLiteral("#FFEE00");
    auto doc = build({item});
    const QTextCharFormat f = formatAt(*doc, 0);
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.background().color(), Utils::hexToColor("#FFEE00"));
    EXPECT_EQ(f.foreground().color(), QColor::fromRgba(0xFF242424));
}

TEST(BuildTextDocumentTest, EverySpanSaysWhatItIs) {
    auto doc = build({textItem("x "), tagItem("#work"), textItem(" "), linkItem("a.cn"), textItem(" "), quoteItem("Plan", "u-9"),
                      textItem("\n"), textItem("todo"), listEnd("unchecked")});
    const int tag = positionOf(*doc, "#work");
    EXPECT_EQ(kindAt(*doc, tag), SpanKind::tag);
    // The payload is what a tap needs: the text itself for a tag or link, but the unique id and
    // not the title for a quote.
    EXPECT_EQ(formatAt(*doc, tag).stringProperty(SpanProperty::payload), "#work");
    EXPECT_EQ(formatAt(*doc, tag).intProperty(SpanProperty::originalIndex), 1);
    EXPECT_EQ(formatAt(*doc, tag).intProperty(SpanProperty::temporaryIndex), 1);
    EXPECT_EQ(formatAt(*doc, tag).foreground().color(), QColor::fromRgba(0xFF37A0FF));

    const int link = positionOf(*doc, "a.cn");
    EXPECT_EQ(kindAt(*doc, link), SpanKind::link);
    EXPECT_EQ(formatAt(*doc, link).stringProperty(SpanProperty::payload), "a.cn");
    EXPECT_EQ(formatAt(*doc, link).foreground().color(), QColor::fromRgba(0xFF4CAF50));
    EXPECT_FALSE(formatAt(*doc, link).fontUnderline());

    const int quote = positionOf(*doc, "Plan");
    EXPECT_EQ(kindAt(*doc, quote), SpanKind::quote);
    EXPECT_EQ(formatAt(*doc, quote).stringProperty(SpanProperty::payload), "u-9");
    EXPECT_EQ(formatAt(*doc, quote).foreground().color(), QColor::fromRgba(0xFF08B860));
    EXPECT_FALSE(formatAt(*doc, quote).fontUnderline()) << "a quote that was not split is not underlined";

    const QTextBlock last = doc->lastBlock();
    EXPECT_EQ(kindAt(*doc, last.position()), SpanKind::marker);
    EXPECT_EQ(formatAt(*doc, last.position()).intProperty(SpanProperty::originalIndex), 7);
    // The marker begins with two spaces, so the box is the third character of the line.
    const int box = last.position() + 2;
    EXPECT_EQ(kindAt(*doc, box), SpanKind::checkbox);
    EXPECT_EQ(formatAt(*doc, box).stringProperty(SpanProperty::payload), "unchecked");
    EXPECT_EQ(formatAt(*doc, box).intProperty(SpanProperty::originalIndex), 7) << "the line's first operation";
    EXPECT_TRUE(formatAt(*doc, box).isImageFormat());
}

TEST(BuildTextDocumentTest, TagAndQuoteColoursWithoutTheirOwnAndSplitPieces) {
    using namespace BuildTextOps;
    // These operations are built by hand to get pieces without a temporary index, a state the
    // content items above do not produce for their tag and quote.
    TextOp tag;
    tag.insert = "#t";
    tag.attributes = {{"type", "tag"}};
    tag.originalIndex = 0;  // a split piece: no temporary index
    TextOp quote;
    quote.insert = quoteItem("Q", "q1").insert;
    quote.attributes = {{"type", "quote"}, {"color", "#FF112233"}};
    quote.originalIndex = 1;
    auto doc = BuildTextDocument::build(QList<Group>{{{tag, quote}}}, BuildTextStyle{});
    // The colour differs from the 0xFF37A0FF of a tag that has a temporary index, so the index
    // takes part in choosing it.
    EXPECT_EQ(formatAt(*doc, 0).foreground().color(), QColor::fromRgba(0xFF2196F3));
    // "#t" fills positions 0 and 1, so the quote starts at 2. Its own colour attribute replaces
    // the usual quote colour.
    EXPECT_EQ(formatAt(*doc, 2).foreground().color(), QColor::fromRgba(0xFF112233));
    EXPECT_TRUE(formatAt(*doc, 2).fontUnderline()) << "a quote without temporary index is underlined";
}

TEST(BuildTextDocumentTest, HoverRestylesLinksAndTagsInPlace) {
    auto doc = build({linkItem("a.cn"), textItem(" "), linkItem("b.cn")});
    const int a = positionOf(*doc, "a.cn");
    const int b = positionOf(*doc, "b.cn");
    const QString before = doc->toPlainText();
    // The argument is an item's index, not a position in the text: a.cn is 0, the blank 1 and b.cn
    // 2, so just the second link changes.
    BuildTextDocument::applyHover(*doc, 2);
    EXPECT_EQ(formatAt(*doc, b).foreground().color(), QColor::fromRgba(0xFF2196F3));
    EXPECT_TRUE(formatAt(*doc, b).fontUnderline());
    EXPECT_EQ(formatAt(*doc, a).foreground().color(), QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(BuildTextDocument::hoverIndexOf(*doc), 2);
    // nullopt ends the hover. The format goes back to normal, but the properties that identify the
    // span must survive or later hits would find nothing.
    BuildTextDocument::applyHover(*doc, std::nullopt);
    EXPECT_FALSE(formatAt(*doc, b).fontUnderline());
    EXPECT_EQ(formatAt(*doc, b).stringProperty(SpanProperty::payload), "b.cn") << "what the span is stays";
    EXPECT_EQ(doc->toPlainText(), before);
}

TEST(BuildTextDocumentTest, LoadsNoResourceOfItsOwn) {
    QTemporaryDir dir;
    // The picture really exists and is well formed, so an empty result means the document declined
    // to load it, not that the file was missing.
    const QString path = dir.filePath("pic.svg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    f.close();
    auto doc = build({textItem("x")});
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl("https://example.com/a.png")).isValid());
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl("qrc:/svg/ic_close.svg")).isValid());
    // Both box states are needed here, because the loop below asks this document for the checked
    // and the unchecked icon.
    auto boxes = build({textItem("a"), listEnd("checked"), textItem("b"), listEnd("unchecked")});
    for (const char* name : {"buildtext-icon:checked", "buildtext-icon:unchecked"}) {
        const QVariant icon = boxes->resource(QTextDocument::ImageResource, QUrl(name));
        ASSERT_TRUE(icon.isValid()) << name;
        // A valid variant can still hold an empty image, so the picture is checked separately.
        EXPECT_FALSE(icon.value<QImage>().isNull()) << "drawn from our own icons";
    }
}

struct SelectionCase {
    const char* name;
    QList<ContentItem> content;
    const char* from;  // text whose first character starts the selection ("" = document start)
    // Added to the start of the found text. A negative value reaches back into what stands before
    // it, such as a list marker.
    int fromOffset;
    const char* to;  // text after whose last character the selection ends ("" = document end)
    // Added to the end of the found text, so -2 on "next" stops after "ne".
    int toOffset;
    QString expected;
};

class SelectedTextTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectedTextTest, TakesWhatIsShownWithoutMarkers) {
    const SelectionCase& c = GetParam();
    auto doc = build(c.content);
    const int from = QString(c.from).isEmpty() ? 0 : positionOf(*doc, c.from) + c.fromOffset;
    // characterCount includes the final block's separator, so the last cursor position is one
    // less.
    const int to = QString(c.to).isEmpty() ? doc->characterCount() - 1
                                           : positionOf(*doc, c.to) + QString(c.to).size() + c.toOffset;
    EXPECT_EQ(BuildTextDocument::selectedText(*doc, from, to), c.expected);
    // A selection dragged from right to left gives its ends in reverse order and must copy the
    // same text.
    EXPECT_EQ(BuildTextDocument::selectedText(*doc, to, from), c.expected) << "backwards";
}

// The last line is shown as "  1. 1". Copying it must give a single "1", which separates the text
// from the number in front of it.
const QList<ContentItem> kChecklist = {textItem("list:\n"), textItem("done"), listEnd("checked"), textItem("todo"),
                                       listEnd("unchecked"), textItem("1"), listEnd("ordered")};

// In FromInsideAMarker the line is shown as "  [x]  done", so three before "done" is the box
// itself, yet neither marker is copied. ALineBreakAlone runs from the end of "ab" to the start of
// "cd" and yields just the break. In BeyondTheEndIsClamped the end is 0 + 2 + 50 = 52 in a text of
// two characters, so the copy stops after "b".
INSTANTIATE_TEST_SUITE_P(
    Selections, SelectedTextTest,
    ::testing::Values(
        SelectionCase{"AcrossAChecklist", kChecklist, "", 0, "", 0, "list:\ndone\ntodo\n1"},
        SelectionCase{"FromInsideAMarker", kChecklist, "done", -3, "todo", 0, "done\ntodo"},
        SelectionCase{"AcrossAQuote", {textItem("see "), quoteItem("Plan B", "u"), textItem(" ok")}, "see", 0, "ok", 0,
                      "see Plan B ok"},
        SelectionCase{"PartOfAQuote", {textItem("see "), quoteItem("Plan B", "u")}, "Plan", 2, "Plan", 0, "an"},
        SelectionCase{"PartialSpans", {textItem("hello "), tagItem("#world"), textItem("\nnext line")}, "hello", 3, "next", -2,
                      "lo #world\nne"},
        SelectionCase{"ALineBreakAlone", {textItem("ab\ncd")}, "ab", 2, "cd", -2, "\n"},
        SelectionCase{"BeyondTheEndIsClamped", {textItem("ab")}, "ab", 1, "ab", 50, "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HitAtTest, FindsTheSpanUnderAPointAndNothingBesideTheText) {
    auto doc = laidOut({textItem("go to "), linkItem("example.com"), textItem(" or "), tagItem("#tag"), textItem("\n"),
                        textItem("x"), listEnd("checked")});
    const int link = positionOf(*doc, "example.com");
    // Aims at the fourth character to show that a hit inside a span reports the whole span rather
    // than the character.
    BuildTextHit hit = BuildTextDocument::hitAt(*doc, pointOf(*doc, link + 3));
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.kind, SpanKind::link);
    EXPECT_EQ(hit.payload, "example.com");
    EXPECT_EQ(hit.start, link);
    // The end is exclusive: "example.com" has 11 characters, so it lies one past the last of them.
    EXPECT_EQ(hit.end, link + 11);
    EXPECT_TRUE(hit.isHoverable());

    hit = BuildTextDocument::hitAt(*doc, pointOf(*doc, positionOf(*doc, "#tag")));
    EXPECT_EQ(hit.kind, SpanKind::tag);
    // The tag is the fourth item, so its index is 3.
    EXPECT_EQ(hit.temporaryIndex, 3);
    EXPECT_TRUE(hit.isTappable());
    // Tapping and hovering are separate answers: the link above is hoverable, while the tag can be
    // tapped but is not.
    EXPECT_FALSE(hit.isHoverable());

    const QTextBlock second = doc->lastBlock();
    // Two spaces precede the box in the marker, hence the offset of 2. The index reported is 5,
    // that of "x", which begins the line.
    hit = BuildTextDocument::hitAt(*doc, pointOf(*doc, second.position() + 2));
    EXPECT_EQ(hit.kind, SpanKind::checkbox);
    EXPECT_EQ(hit.originalIndex, 5);

    // The point lies at the link's height and within the width of 400 but past the last character.
    // Taking the nearest character would wrongly report a hit.
    EXPECT_FALSE(BuildTextDocument::hitAt(*doc, QPointF(390, pointOf(*doc, link).y())).hit) << "right of the line's end";
    EXPECT_FALSE(BuildTextDocument::hitAt(*doc, QPointF(5, doc->size().height() + 30)).hit) << "below the text";
}

}  // namespace
