// The list: pages of 200, the next one near the end, no note twice.
#include "recycle_fixture.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <gtest/gtest.h>

namespace test {
namespace {

class RecycleListTest : public RecycleTest {
protected:
    void showList() {
        list->resize(600, 800);
        list->show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void scrollToEnd() {
        QScrollBar* bar = list->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    static bool unique(const QStringList& keys) { return QSet<QString>(keys.begin(), keys.end()).size() == keys.size(); }
};

TEST_F(RecycleListTest, TwoHundredAndOneNotesShow200ThenThe201stNearTheEnd) {
    for (int i = 0; i < 201; ++i) storeNote(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 2, 1);
    open();
    showList();
    EXPECT_EQ(bin().notes().size(), 200);
    EXPECT_EQ(list->cardCount(), 200);
    EXPECT_EQ(bin().page(), 2);

    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(bar->maximum() - 150);  // not yet within 100 px of the end
    QCoreApplication::processEvents();
    EXPECT_EQ(bin().notes().size(), 200);

    scrollToEnd();
    EXPECT_EQ(bin().notes().size(), 201);
    EXPECT_EQ(list->cardCount(), 201);
    EXPECT_TRUE(unique(listedKeys()));

    // Nothing more to read: the page number stays and nothing is added.
    scrollToEnd();
    bin().refreshMore();
    EXPECT_EQ(bin().notes().size(), 201);
    EXPECT_EQ(bin().page(), 3);
    EXPECT_TRUE(unique(listedKeys()));
}

// A page is the 200 binned notes with the newest update times, whatever
// order they were stored in: a note just moved to the bin is on the first
// page. The page is walked from its last row, so the newest comes last.
TEST_F(RecycleListTest, TheFirstPageHoldsTheNewestUpdatesEvenWhenStoredFirst) {
    storeNote(QStringLiteral("just-deleted"), 2, 0);  // the oldest row, the newest update
    for (int i = 0; i < 250; ++i) storeNote(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 2, 1 + i * 0.05);
    open();
    showList();
    const QStringList keys = listedKeys();
    ASSERT_EQ(keys.size(), 200);
    EXPECT_EQ(keys.last(), QStringLiteral("just-deleted"));
    EXPECT_EQ(keys.first(), QStringLiteral("n198")) << "the oldest update of the page first";
    EXPECT_FALSE(keys.contains(QStringLiteral("n199"))) << "the 51 oldest wait for the next page";

    scrollToEnd();
    EXPECT_EQ(bin().notes().size(), 251);
    EXPECT_EQ(listedKeys().mid(200).first(), QStringLiteral("n249"));
    EXPECT_TRUE(unique(listedKeys()));
}

TEST_F(RecycleListTest, APageOverlappingTheListedNotesAddsOnlyTheNewOnes) {
    for (const char* id : {"a", "b"}) storeNote(QString::fromLatin1(id), 2, 1);
    open();
    ASSERT_EQ(bin().notes().size(), 2);
    const ContentBean again = bin().notes().first();
    ContentBean fresh = again;
    fresh.id = fresh.uniqueId = QStringLiteral("c");
    bin().findLocalHistoryData({fresh, again, fresh});
    EXPECT_EQ(bin().notes().size(), 3);
    EXPECT_EQ(list->cardCount(), 3);
    EXPECT_TRUE(unique(listedKeys()));
}

TEST_F(RecycleListTest, PullToRefreshOnAShortBinNeitherClearsNorDuplicates) {
    for (const char* id : {"a", "b", "c"}) storeNote(QString::fromLatin1(id), 2, 1);
    open();
    showList();
    const QStringList before = listedKeys();
    bin().refreshMore();
    EXPECT_EQ(listedKeys(), before);
    EXPECT_EQ(list->cardCount(), 3);
}

TEST_F(RecycleListTest, AnEmptyBinShowsTheEmptyView) {
    storeNote(QStringLiteral("live"), 1, 1);
    open();
    EXPECT_TRUE(list->showsEmptyView());
    EXPECT_EQ(list->cardCount(), 0);
}

}  // namespace
}  // namespace test
