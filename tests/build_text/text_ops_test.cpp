/*
 * Follows note content through the steps that make it drawable: items become operations,
 * operations are split at newlines, pieces are gathered into lines, and neighbouring lines of one
 * list kind into groups. Each step is tested alone on small hand-made operations, and the last
 * test runs buildLineGroups over the whole path. The indexes matter throughout, since they lead
 * from a drawn piece back to the content item it came from.
 */
#include "build_text_fixture.h"
#include "widget/build_text/text_ops.h"

#include <gtest/gtest.h>

using namespace BuildTextOps;
using namespace test;

namespace {

// A null list leaves the attribute out, while an empty but non-null one stores an empty word; the
// list kind test relies on that difference.
TextOp op(const QString& text, int index, const QString& list = QString()) {
    TextOp o;
    o.insert = text;
    if (!list.isNull()) o.attributes.insert(QStringLiteral("list"), list);
    o.temporaryIndex = index;
    return o;
}

QStringList textsOf(const QList<TextOp>& ops) {
    QStringList out;
    for (const TextOp& o : ops) out << o.insert;
    return out;
}

struct SplitCase {
    const char* text;
    QStringList parts;
};

class InsertPartTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InsertPartTest, CutsAtNewlinesBeforeTheEnd) {
    const SplitCase& c = GetParam();
    // The index goes in as the temporary one and is expected back as originalIndex on each piece,
    // whether or not the text was cut.
    TextOp in = op(QString::fromUtf8(c.text), 4);
    in.attributes.insert(QStringLiteral("bold"), true);
    const QList<TextOp> out = insertPart(in);
    EXPECT_EQ(textsOf(out), c.parts);
    // A single piece with unchanged text means that nothing was split.
    const bool whole = out.size() == 1 && out[0].insert == in.insert;
    for (const TextOp& piece : out) {
        EXPECT_EQ(piece.originalIndex, 4);
        EXPECT_EQ(piece.attributes, in.attributes);
        // Only an operation left whole keeps its temporary index: the hover
        // and underline rules tell split pieces by its absence.
        EXPECT_EQ(piece.temporaryIndex.has_value(), whole) << piece.insert.toStdString();
    }
}

// A newline at the very end does not cut by itself, so ab\n stays one piece and keeps its
// temporary index. Once a newline comes earlier the text is split: \n\n gives two pieces, and
// a\nb\n gives three, the last a bare newline.
INSTANTIATE_TEST_SUITE_P(
    Splits, InsertPartTest,
    ::testing::Values(SplitCase{"a\nb", {"a\n", "b"}}, SplitCase{"a\nb\n", {"a\n", "b\n", "\n"}},
                      SplitCase{"\n\n", {"\n", "\n"}}, SplitCase{"\n\n\n", {"\n", "\n", "\n"}},
                      SplitCase{"ab\n", {"ab\n"}}, SplitCase{"\n", {"\n"}}, SplitCase{"abc", {"abc"}},
                      SplitCase{"", {""}}, SplitCase{"\n\na", {"\n", "\n", "a"}},
                      SplitCase{"a\n\nb", {"a\n", "\n", "b"}}, SplitCase{"\nab", {"\n", "ab"}}));

TEST(InitializeItemList, TagsGetTheirColourLinksTheirTextAndEveryItemItsIndex) {
    ContentItem tag = tagItem(QStringLiteral("#work"));
    // This colour is there to be overridden: the tag is expected to come out in the fixed tag
    // colour.
    tag.attributes.color = QStringLiteral("#FF000000");
    ContentItem nullText;
    nullText.insert = QString();
    const QList<TextOp> ops =
        initializeItemList({textItem(QStringLiteral("hi ")), tag, linkItem(QStringLiteral("example.com")), nullText});
    ASSERT_EQ(ops.size(), 4);
    for (int i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(ops[i].temporaryIndex, i);
        // originalIndex stays unset at this stage; insertPart fills it in from the temporary
        // index.
        EXPECT_FALSE(ops[i].originalIndex.has_value());
    }
    EXPECT_EQ(ops[0].attributes.value("type").toString(), "text");
    EXPECT_FALSE(ops[0].attributes.contains("color"));
    EXPECT_EQ(ops[1].attributes.value("color").toString(), "#FF37A0FF");
    EXPECT_EQ(ops[2].attributes.value("link").toString(), "example.com");
    // A null text must come out as an empty one that is not null.
    EXPECT_FALSE(ops[3].insert.isNull());
    EXPECT_TRUE(ops[3].insert.isEmpty());
}

TEST(SplitQuillText, AnOperationEndingInANewlineClosesTheLine) {
    // Only b\n and the bare newline close a line, so a joins b\n, the newline is a line of its
    // own, and c and d are left over as the last line.
    const QList<TextOp> ops = {op("a", 0), op("b\n", 1), op("\n", 2), op("c", 3), op("d", 4)};
    const QList<Line> lines = splitQuillText(ops);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(textsOf(lines[0]), QStringList({"a", "b\n"}));
    EXPECT_EQ(textsOf(lines[1]), QStringList({"\n"}));
    EXPECT_EQ(textsOf(lines[2]), QStringList({"c", "d"})) << "what follows the last line end is a line too";
    // No operations give no lines at all, not one empty line.
    EXPECT_TRUE(splitQuillText({}).isEmpty());
}

TEST(MergeAdjacentAttributes, GroupsNeighbouringLinesByTheListOfTheirLastOperation) {
    // plain, plain, bullet, bullet, ordered, plain, ordered, ordered
    const QList<Line> lines = {
        {op("p1\n", 0)},
        {op("p2", 1), op("\n", 2)},
        {op("b1", 3), op("\n", 4, "bullet")},
        {op("b2", 5), op("\n", 6, "bullet")},
        {op("o1", 7), op("\n", 8, "ordered")},
        {op("p3\n", 9)},
        {op("o2", 10), op("\n", 11, "ordered")},
        {op("o3", 12, "bullet"), op("\n", 13, "ordered")},  // only the last operation counts
    };
    const QList<Group> groups = mergeAdjacentAttributes(lines);
    QList<int> sizes;
    QList<ListKind> kinds;
    for (const Group& g : groups) {
        sizes << g.size();
        kinds << listKindOf(g);
    }
    // The groups are p1 p2, b1 b2, o1, p3, and o2 o3. The plain line p3 keeps o1 apart from the
    // later ordered lines, because only direct neighbours are merged.
    EXPECT_EQ(sizes, QList<int>({2, 2, 1, 1, 2}));
    EXPECT_EQ(kinds, QList<ListKind>({ListKind::none, ListKind::bullet, ListKind::ordered, ListKind::none,
                                      ListKind::ordered}));
}

TEST(ListKindOf, OnlyTheFourListWordsMakeAList) {
    const QList<std::pair<QString, ListKind>> cases = {{"ordered", ListKind::ordered},
                                                       {"bullet", ListKind::bullet},
                                                       {"checked", ListKind::checked},
                                                       {"unchecked", ListKind::unchecked},
                                                       {"Ordered", ListKind::none},
                                                       {"", ListKind::none}};
    // The match is exact: a capital letter or an empty word makes the line plain, just as a
    // missing attribute does below.
    for (const auto& [word, kind] : cases)
        EXPECT_EQ(listKindOf({{op("x", 0), op("\n", 1, word)}}), kind) << word.toStdString();
    EXPECT_EQ(listKindOf({{op("x\n", 0)}}), ListKind::none);
}

TEST(BuildLineGroups, AChecklistNoteBecomesPlainAndChecklistGroups) {
    // The items are numbered 0 to 5. milk and tea are closed by their unchecked line ends and form
    // the middle group, and tea's line is known by 3, its own item, not by its line end at 4. The
    // last item splits into done and bye, two plain lines, although no newline follows bye.
    const QList<Group> groups =
        buildLineGroups({textItem("shopping\n"), textItem("milk"), listEnd("unchecked"), textItem("tea"), listEnd("unchecked"),
                         textItem("done\nbye")});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(listKindOf(groups[1]), ListKind::unchecked);
    EXPECT_EQ(groups[1][1].first().originalIndex, 3) << "a line is known by its first operation";
    EXPECT_EQ(groups[2].size(), 2);
}

}  // namespace
