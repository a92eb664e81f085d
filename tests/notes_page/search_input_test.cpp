/*
 * Drives a real search box with simulated keys, clicks and focus changes, then checks the results
 * on the page controller, in the search-history table and in the captured event requests. Enter
 * runs a search within the selected tag and records the text; focus opens a list of recorded
 * searches, from which a row can be picked or the whole history cleared. Time comes from the
 * fixture's manual clock, so the list's hide delay passes only when a test advances it. Widgets
 * removed through deferred deletion need a flush before a test can count what is left.
 */
#include "notes_list_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/search_input/search_input.h"
#include "point/send_point_manager.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"
#include "widget/show_menu_widget.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

// Deferred deletions are delivered explicitly because processEvents() alone does not run them when
// no event loop is active, as in a test body.
void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The search box at the top of an active window, over the notes page's
// controller: notes 1 and 3 carry the tag "work", which is selected.
class SearchInputTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        storeNote(1, "apple pie", "work");
        storeNote(2, "apple tart", {});
        storeNote(3, "banana", "work");
        TagList work;
        work.name = "work";
        page->tagSelect(work);
        // Keeps just the last path segment, so a path ending in "/254" is recorded as "254". It is
        // installed after tagSelect(), so requests made by the setup above are not in the list.
        SendPointManager::setHttpGet([this](const QString& path) { points << path.section('/', -1); });

        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        host = OverlayHost::attach(window.get());
        input = new SearchInput(window.get());
        input->setGeometry(0, 0, 200, input->height());
        window->show();
        // A widget has keyboard focus only inside the active window; without this the focus-driven
        // checks would not work.
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        // The window goes first, taking its child search box with it, and the flush finishes
        // pending deletions. Only then is the HTTP hook removed, because it captures this fixture
        // and writes to points. After the reset, input dangles.
        window.reset();
        flush();
        SendPointManager::setHttpGet(nullptr);
        NotesListTest::TearDown();
    }
    void storeNote(int n, const QString& text, const QString& tag) {
        // A failed ASSERT here leaves only this helper; the calling SetUp() carries on.
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, note(n, text).toDBJson()));
        if (tag.isEmpty()) return;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, {{"unique_id", key(n)}, {"name", tag}, {"userId", "u1"},
                                                                {"status", "1"}, {"action", 0}}));
    }
    QLineEdit* field() const { return input->field(); }
    void focus() { field()->setFocus(Qt::MouseFocusReason); }
    void blur() { field()->clearFocus(); }
    // Types the text into the empty field and presses Enter.
    void search(const QString& text) {
        focus();
        field()->clear();
        QTest::keyClicks(field(), text);
        QTest::keyClick(field(), Qt::Key_Return);
        clock.clock.advance(1000);  // history entries a second apart
    }
    QList<ShowMenuWidget*> overlays() const {
        QList<ShowMenuWidget*> out;
        for (QWidget* e : host->entries())
            if (auto* m = qobject_cast<ShowMenuWidget*>(e); m && m->isVisible()) out << m;
        return out;
    }
    // Jumps the entry animation to its end, so rows can be read and clicked without waiting.
    // Returns null when no list is open, which callers must check before using it.
    ShowMenuWidget* shown() {
        ShowMenuWidget* list = input->historyOverlay();
        if (list) list->entryAnimation()->setCurrentTime(ShowMenuWidget::kEntryMs);
        return list;
    }
    static QStringList texts(ShowMenuWidget* list) {
        QStringList out;
        for (SearchHistoryRow* row : list->rows()) out << row->text();
        return out;
    }
    // Counts the rows in the database, while page->searchHistory is the copy in memory; the tests
    // check both.
    static qsizetype storedHistory() {
        return DBActionHelper::findOrcondition(DbTables::searchList, {{"userId", "u1"}}).size();
    }
    void expectTagAndViewKept() const {
        EXPECT_EQ(page->currentView.value(), ElementEvent::tagListBtn);
        EXPECT_EQ(page->currentTag, "work");
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* host = nullptr;
    SearchInput* input = nullptr;
    QStringList points;
};

TEST_F(SearchInputTest, EnterSearchesTheSelectedTagAndRecordsEachTextOnce) {
    ASSERT_EQ(listedKeys(), (QStringList{key(3), key(1)}));
    search("apple");
    EXPECT_EQ(page->searchText, "apple");
    // Note 2 also contains "apple" but has no tag, so its absence shows that the search stays
    // within "work".
    EXPECT_EQ(listedKeys(), QStringList{key(1)});
    EXPECT_FALSE(field()->hasFocus());
    expectTagAndViewKept();
    ASSERT_EQ(page->searchHistory.size(), 1);
    EXPECT_EQ(page->searchHistory[0].content, "apple");
    EXPECT_EQ(storedHistory(), 1);

    search("apple");  // already in the history
    EXPECT_EQ(listedKeys(), QStringList{key(1)});
    EXPECT_EQ(page->searchHistory.size(), 1);
    EXPECT_EQ(storedHistory(), 1);

    search("");  // the whole tag again, nothing recorded
    EXPECT_EQ(listedKeys(), (QStringList{key(3), key(1)}));
    EXPECT_EQ(storedHistory(), 1);
    expectTagAndViewKept();
    EXPECT_EQ(points.count("255"), 3) << "one search event per Enter";
}

TEST_F(SearchInputTest, FocusShowsTheHistoryNewestFirstAndNothingWhileItIsEmpty) {
    focus();
    EXPECT_EQ(input->historyOverlay(), nullptr);
    EXPECT_TRUE(input->isShowClear());
    EXPECT_TRUE(input->clearButton()->isVisible());
    // value(0) gives an empty string if nothing was requested, so a missing event fails the check
    // instead of reading out of range.
    EXPECT_EQ(points.value(0), "254");
    blur();
    EXPECT_FALSE(input->isShowClear());
    EXPECT_FALSE(input->clearButton()->isVisible());

    search("apple");
    search("banana");
    EXPECT_EQ(input->historyOverlay(), nullptr) << "Enter takes the list away";
    focus();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(texts(shown()), (QStringList{"banana", "apple"}));

    // After a restart only the ten newest stored searches come back.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(DBActionHelper::insert(DbTables::searchList,
                                           {{"content", QString("old %1").arg(i)}, {"userId", "u1"},
                                            {"create_time", QString::number(1'600'000'000'000 + i)}}));
    }
    // The old list has to be gone before the history is reloaded: a focus within the hide delay
    // would keep it, with its old rows.
    blur();
    clock.clock.advance(SearchInput::kHideDelayMs);
    flush();
    page->getSearchHistory();
    focus();
    ASSERT_NE(shown(), nullptr);
    // Fourteen searches are stored, two typed and twelve inserted with older times. The ten that
    // return are "banana", "apple" and "old 11" down to "old 4".
    EXPECT_EQ(shown()->rows().size(), 10);
    EXPECT_EQ(texts(shown()).mid(0, 3), (QStringList{"banana", "apple", "old 11"}));
}

TEST_F(SearchInputTest, APickedSearchRunsAgainWithoutBeingRecordedAndClearAllEmptiesTheList) {
    search("banana");
    search("apple");
    focus();
    QTest::keyClicks(field(), "apple");  // the field already holds the pick
    // Emptying the listed notes makes the repeated search visible: the text is unchanged, so
    // without a new search the list would stay empty.
    page->noteList.setAndNotify({});
    ShowMenuWidget* list = shown();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->rows().value(0), Qt::LeftButton);
    flush();
    EXPECT_EQ(field()->text(), "apple");
    EXPECT_EQ(listedKeys(), QStringList{key(1)}) << "searched again";
    EXPECT_EQ(input->historyOverlay(), nullptr);
    EXPECT_EQ(storedHistory(), 2);
    expectTagAndViewKept();
    EXPECT_TRUE(points.contains("256"));

    flush();
    EXPECT_EQ(overlays().size(), 0) << "the list shows again only on the next focus";
    blur();
    focus();
    list = shown();
    ASSERT_NE(list, nullptr);
    // Row 1 is still "banana": picking "apple" from the list neither added an entry nor changed
    // the order.
    QTest::mouseClick(list->rows().value(1), Qt::LeftButton);
    EXPECT_EQ(field()->text(), "banana");
    EXPECT_EQ(listedKeys(), QStringList{key(3)});

    blur();
    clock.clock.advance(SearchInput::kHideDelayMs);
    focus();
    list = shown();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->clearIcon(), Qt::LeftButton);
    EXPECT_TRUE(page->searchHistory.isEmpty());
    EXPECT_EQ(storedHistory(), 0);
    EXPECT_EQ(input->historyOverlay(), list) << "the list stays open";
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_TRUE(points.contains("257"));
}

TEST_F(SearchInputTest, FocusBackWithinTheDelayKeepsTheOneListShown) {
    search("apple");
    focus();
    ShowMenuWidget* first = shown();
    ASSERT_NE(first, nullptr);
    blur();
    // 50 ms has to stay below kHideDelayMs, or the list would be hidden before the focus returns.
    clock.clock.advance(50);
    focus();
    EXPECT_EQ(input->historyOverlay(), first);
    // Moves well past the moment the first blur would have hidden the list, which shows that the
    // returning focus cancelled that hide.
    clock.clock.advance(SearchInput::kHideDelayMs * 2);
    flush();
    EXPECT_EQ(overlays(), QList<ShowMenuWidget*>{first}) << "neither removed nor doubled";

    blur();
    // Checks the exact limit: one millisecond before the delay the list is still there, and the
    // next millisecond removes it.
    clock.clock.advance(SearchInput::kHideDelayMs - 1);
    EXPECT_EQ(overlays().size(), 1);
    clock.clock.advance(1);
    flush();
    EXPECT_EQ(overlays().size(), 0);
    EXPECT_EQ(input->historyOverlay(), nullptr);
}

TEST_F(SearchInputTest, TheClearButtonEmptiesTheSearchButKeepsTagAndView) {
    search("apple");
    ASSERT_EQ(listedKeys(), QStringList{key(1)});
    focus();
    SearchClearButton* clear = input->clearButton();
    ASSERT_TRUE(clear->isVisible());
    EXPECT_DOUBLE_EQ(clear->opacity(), SearchInput::kClearOpacity);
    QTest::mousePress(clear, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(clear->opacity(), SearchInput::kClearPressedOpacity);
    // The leave event is sent by hand after a press without a release, standing for a pointer
    // dragged off the button. Opacity returns to normal and the text stays.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(clear, &leave);
    EXPECT_DOUBLE_EQ(clear->opacity(), SearchInput::kClearOpacity);
    EXPECT_EQ(field()->text(), "apple") << "a press that left the button does nothing";

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(page->searchText, "");
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(input->isShowClear());
    EXPECT_DOUBLE_EQ(clear->opacity(), SearchInput::kClearOpacity);
    EXPECT_EQ(listedKeys(), (QStringList{key(3), key(1)}));
    expectTagAndViewKept();
    // Clearing the box leaves the recorded "apple" in place and adds no entry for the empty text.
    EXPECT_EQ(storedHistory(), 1);
}

}  // namespace
