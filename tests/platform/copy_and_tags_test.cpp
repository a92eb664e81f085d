/*
 * Checks the list logic behind saving and copying a note: comparing old and new tag names,
 * carrying over tag changes that were not yet sent, and turning note content into plain text for
 * the clipboard. The tag functions return JSON rows of a name and an action, which the tests
 * flatten into short strings such as "a:2 b:0". Copying is tested on both forms of content,
 * ContentItem lists and delta operations.
 */
#include "beans/block_tag_model.h"
#include "beans/business_tools.h"
#include "beans/content_item.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A missing action would read as 0 here, the same as an unchanged tag; the test of the exact JSON
// below guards the keys themselves.
QString rowsText(const QJsonArray& rows) {
    QStringList out;
    for (const QJsonValue& v : rows)
        out << QStringLiteral("%1:%2").arg(v[QStringLiteral("name")].toString()).arg(v[QStringLiteral("action")].toInt());
    return out.join(QLatin1Char(' '));
}

TEST(CompareAndMergeTagLists, Table) {
    // Action 0 is a name in both lists, 1 a name only in the new list and 2 a name only in the old
    // one. Old names come first in their own order, then the added ones in theirs: b, a against c,
    // a, d gives b:2 a:0 c:1 d:1. Reordering alone changes nothing, and a repeated name yields one
    // row.
    struct Case {
        QStringList oldNames, newNames;
        QString expected;
    } cases[] = {
        {{"a", "b"}, {"b", "c"}, "a:2 b:0 c:1"},
        {{}, {}, ""},
        {{}, {"x", "y"}, "x:1 y:1"},
        {{"x", "y"}, {}, "x:2 y:2"},
        {{"a", "b", "c"}, {"c", "b", "a"}, "a:0 b:0 c:0"},
        {{"b", "a"}, {"c", "a", "d"}, "b:2 a:0 c:1 d:1"},
        {{"a", "a"}, {"b", "b"}, "a:2 b:1"},
        {{"工作"}, {"工作", "生活"}, "工作:0 生活:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsText(BusinessTools::compareAndMergeTagLists(c.oldNames, c.newNames)), c.expected)
            << c.oldNames.join(',').toStdString() << " -> " << c.newNames.join(',').toStdString();
}

TEST(CompareAndMergeTagLists, RowsCarryActionAndName) {
    const QJsonArray rows = BusinessTools::compareAndMergeTagLists({"a"}, {"b"});
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared byte
    // for byte.
    EXPECT_EQ(QJsonDocument(rows).toJson(QJsonDocument::Compact),
              QByteArray(R"([{"action":2,"name":"a"},{"action":1,"name":"b"}])"));
}

TEST(CompareAndMergeTagLists, StoredLinksAsTheOldList) {
    BlockTagModel a, b;
    a.name = "a";
    b.name = "b";
    // The overload for stored links compares by tag name and gives the same rows as the first case
    // of the table above.
    EXPECT_EQ(rowsText(BusinessTools::compareAndMergeTagLists(QList<BlockTagModel>{a, b}, {"b", "c"})), "a:2 b:0 c:1");
}

// An edit's tag links keep what a failed earlier save left pending: a link
// whose add or removal never reached the service is sent again, and a note
// the service never had sends every link it keeps as added.
TEST(MergePendingTagLinks, PendingChangesAreSentAgain) {
    using L = BusinessTools::StoredLink;
    // Each old link carries the action it was stored with. For a known note a pending add that is
    // taken away becomes 2, not nothing, and a pending removal that is added back becomes 1. For a
    // new note a dropped link leaves no row at all: a and b becoming a and c gives a:1 c:1.
    struct Case {
        const char* name;
        QList<L> old;
        QStringList now;
        bool isNew;
        QString expected;
    } cases[] = {
        {"in step, kept", {{"a", 0}}, {"a"}, false, "a:0"},
        {"added by a failed save, kept", {{"a", 0}, {"b", 1}}, {"a", "b"}, false, "a:0 b:1"},
        {"removal pending, added back", {{"a", 2}}, {"a"}, false, "a:1"},
        {"pending add removed", {{"b", 1}}, {}, false, "b:2"},
        {"new note keeps its links added", {{"a", 1}, {"b", 1}}, {"a", "c"}, true, "a:1 c:1"},
        {"new note with an in-step link row", {{"a", 0}}, {"a"}, true, "a:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsText(BusinessTools::mergePendingTagLinks(c.old, c.now, c.isNew)), c.expected) << c.name;
}

TEST(GetCopyValue, ContentItemsLeaveQuotesOut) {
    QList<ContentItem> content;
    // The texts are joined without separators and only the ends are trimmed, so "Hello " + "#tag"
    // + " world\n" becomes "Hello #tag world". The last item has no attributes and still counts as
    // text.
    content << ContentItem::fromJson(QJsonObject{{"insert", "Hello "}, {"attributes", QJsonObject{{"type", "text"}}}})
            << ContentItem::fromJson(QJsonObject{{"insert", R"({"styled-embedQuote-mention":{}})"},
                                                 {"attributes", QJsonObject{{"type", "quote"}}}})
            << ContentItem::fromJson(QJsonObject{{"insert", "#tag"}, {"attributes", QJsonObject{{"type", "tag"}}}})
            << ContentItem::fromJson(QJsonObject{{"insert", " world\n"}});
    EXPECT_EQ(getCopyValue(content), "Hello #tag world");
    EXPECT_EQ(getCopyValue(QList<ContentItem>{}), "");
}

TEST(GetCopyValue, DeltaOperations) {
    const QJsonObject quote{{"insert", QJsonObject{{"styled-embedQuote-mention", QJsonObject{{"title", "t"}}}}},
                            {"attributes", QJsonObject{{"type", "quote"}}}};
    // A quote is left out even when its insert is a plain text, so the type attribute alone is
    // enough. An insert that is an object, such as an image, adds nothing, and list entries that
    // are not maps are passed over. Trimming touches the ends only: the blank line inside "a\n\nb"
    // stays.
    struct Case {
        const char* name;
        QJsonArray ops;
        QString expected;
    } cases[] = {
        {"quote left out, trimmed",
         {QJsonObject{{"insert", "Hello "}}, quote, QJsonObject{{"insert", "world\n"}}},
         "Hello world"},
        {"empty body", {}, ""},
        {"quote text left out", {QJsonObject{{"insert", "q"}, {"attributes", QJsonObject{{"type", "quote"}}}}}, ""},
        {"other attributes keep the text",
         {QJsonObject{{"insert", "#tag"}, {"attributes", QJsonObject{{"type", "tag"}}}}, QJsonObject{{"insert", " x"}}},
         "#tag x"},
        {"embeds and non-maps skipped",
         {QJsonObject{{"insert", QJsonObject{{"image", "a.png"}}}}, 5, "loose", QJsonObject{{"insert", "t"}}},
         "t"},
        {"inner white space kept", {QJsonObject{{"insert", "  a\n\nb  "}}}, "a\n\nb"},
    };
    // The function takes variants, so the JSON numbers and texts in the table arrive as non-map
    // entries.
    for (const Case& c : cases) EXPECT_EQ(getCopyValue(c.ops.toVariantList()), c.expected) << c.name;
}

}  // namespace
