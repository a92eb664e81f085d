/*
 * Checks the emoji table and the model list built from it: order, names, text form and JSON form.
 * The list must follow the table row by row, because the grid tests address cells by index and a
 * moved row would shift them.
 */
#include "beans/emoji_model.h"
#include "constants/emoji_table.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The four runs of the table: where each starts and ends, and its length.
struct TableRun {
    // Both ends are inclusive. The size is counted, not derived, since runs skip code points:
    // 0x1F601 to 0x1F64F spans 79 values but holds 58 emoji.
    int first;
    int last;
    int size;
};
constexpr TableRun kRuns[] = {{0x1F601, 0x1F64F, 58}, {0x2702, 0x27B0, 28}, {0x1F680, 0x1F6C0, 34}, {0x24C2, 0x1F195, 11}};

TEST(EmojiTableTest, FourAscendingRunsOf131EmojiInTableOrder) {
    const QList<EmojiModel> list = EmojiModel::tableList();
    ASSERT_EQ(list.size(), 131);
    EXPECT_EQ(list.first().unicode, 0x1F601);
    EXPECT_EQ(list.last().unicode, 0x1F195);
    // Index of the current run's first row: 0, 58, 86, 120, and 131 after the loop, which proves
    // that the runs cover the whole list.
    int at = 0;
    for (const TableRun& run : kRuns) {
        SCOPED_TRACE(QString::number(run.first, 16).toStdString());
        EXPECT_EQ(list[at].unicode, run.first);
        EXPECT_EQ(list[at + run.size - 1].unicode, run.last);
        // Strictly ascending, so a duplicate within a run fails too. The comparison starts at the
        // run's second row because the order drops between runs, as from 0x1F64F to 0x2702.
        for (int i = at + 1; i < at + run.size; ++i) EXPECT_LT(list[i - 1].unicode, list[i].unicode) << i;
        at += run.size;
    }
    EXPECT_EQ(at, list.size());
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].unicode, kEmojiTable[i].unicode);
        EXPECT_EQ(list[i].name, QLatin1String(kEmojiTable[i].name));
    }
}

// A row of each run, by its Unicode name (the generator's check compares
// every name with the machine's Unicode data).
TEST(EmojiTableTest, NamesAreTheUnicodeNames) {
    const QList<EmojiModel> list = EmojiModel::tableList();
    const QHash<int, QString> expected{{0x1F601, "GRINNING FACE WITH SMILING EYES"},
                                       {0x1F64F, "PERSON WITH FOLDED HANDS"},
                                       {0x2702, "BLACK SCISSORS"},
                                       {0x27B0, "CURLY LOOP"},
                                       {0x1F680, "ROCKET"},
                                       {0x1F6C0, "BATH"},
                                       {0x24C2, "CIRCLED LATIN CAPITAL LETTER M"},
                                       {0x1F195, "SQUARED NEW"}};
    // Rows not in the map are skipped, so without this count a missing emoji would go unnoticed.
    int found = 0;
    for (const EmojiModel& e : list) {
        if (!expected.contains(e.unicode)) continue;
        EXPECT_EQ(e.name, expected[e.unicode]);
        ++found;
    }
    EXPECT_EQ(found, expected.size());
}

TEST(EmojiTableTest, TextIsTheCodePointsCharacterWithoutVariationSelector) {
    struct Case {
        int unicode;
        QString text;
    };
    // The rejected values include half of a surrogate pair (0xD83D) and the first number past the
    // last code point, 0x10FFFF.
    const Case cases[] = {
        {0x1F601, QString::fromUtf16(u"\xD83D\xDE01")},  // above U+FFFF: a surrogate pair
        {0x1F195, QString::fromUtf16(u"\xD83C\xDD95")},
        {0x2702, QString(QChar(0x2702))},  // one unit, no U+FE0F behind it
        {0x24C2, QString(QChar(0x24C2))},
        {0, QString()},  // no scalar value: no text
        {0xD83D, QString()},
        {0x110000, QString()},
        {-5, QString()},
    };
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    for (const Case& c : cases) EXPECT_EQ((EmojiModel{"x", c.unicode}.text()), c.text) << c.unicode;
}

TEST(EmojiTableTest, MapFormHasNameAndUnicode) {
    const EmojiModel first = EmojiModel::tableList().first();
    // The code point is written as a number: 128513 is 0x1F601.
    EXPECT_EQ(first.toJson(), (QJsonObject{{"name", "GRINNING FACE WITH SMILING EYES"}, {"unicode", 128513}}));
}

}  // namespace
