#include "notes_list_fixture.h"
#include "older_pages.h"

#include "app/app_service.h"
#include "db/db_manager.h"
#include "support/log_capture.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/content_list/pull_indicator.h"
#include "widget/common/status_views.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using test::waitUntil;

class ContentListViewTest : public test::NotesListTest {
protected:
    void TearDown() override {
        list.reset();
        NotesListTest::TearDown();
    }
    ContentList& show(int width = 500, int height = 600) {
        list = std::make_unique<ContentList>(page, listVm);
        list->resize(width, height);
        list->show();
        settle();
        return *list;
    }
    // Lets the queued layout and row changes run.
    void settle() {
        // A page read off the UI thread comes in first.
        test::waitUntil([&] { return !page || (!page->isQueryPending() && !page->isLoadingMore); });
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QRect rowRect(int n) const {
        const int row = list->noteModel()->rowOf(key(n));
        return row < 0 ? QRect() : list->visualRect(list->noteModel()->index(row));
    }
    QRect cardOf(int n) const {
        return NoteListDelegate::cardRect(rowRect(n), list->noteModel()->rowOf(key(n)));
    }
    // The note at the top of the viewport and its card's top on screen.
    std::pair<QString, int> firstVisible() const {
        const QModelIndex top = list->indexAt(QPoint(10, 0));
        return {top.data(NoteListModel::KeyRole).toString(), NoteListDelegate::cardRect(list->visualRect(top), top.row()).top()};
    }
    int visibleLiveViews() const {
        int n = 0;
        for (QWidget* w : list->findChildren<QWidget*>(QStringLiteral("liveNoteBody"))) n += w->isVisible();
        return n;
    }
    std::unique_ptr<ContentList> list;
};

TEST_F(ContentListViewTest, AnEmptyViewShowsTheEmptyStateUntilNotesCome) {
    page->refreshPage();
    ContentList& view = show();
    EXPECT_TRUE(view.emptyView()->isVisible());
    EXPECT_EQ(view.emptyView()->label()->text(), QStringLiteral("暂无数据"));
    page->createVoiceNode(note(1, {}, QStringLiteral("voice")));
    settle();
    EXPECT_FALSE(view.emptyView()->isVisible());
}

// At start-up the page's first read waits for the database file's check,
// which runs while the window is built: until it is answered the list shows
// no note and does not claim there are none; then it lists the stored notes.
TEST_F(ContentListViewTest, UntilTheFileCheckAnswersTheListNeitherReadsNorClaimsToBeEmpty) {
    storeNotes(1, 5);
    const QString path = DBManager::instance().myDB()->fileName();
    DBManager::instance().close();
    DBManager::instance().checkAhead(path);
    page->onInit(ContentController::FirstCount::afterFirstFrame);
    EXPECT_FALSE(DBManager::instance().isOpen());
    EXPECT_FALSE(page->firstPageListed());
    // Built and shown without a turn of the event loop, which would take the answer.
    list = std::make_unique<ContentList>(page, listVm);
    list->resize(500, 600);
    list->show();
    ContentList& view = *list;
    EXPECT_EQ(view.noteModel()->rowCount(), 0);
    EXPECT_FALSE(view.emptyView()->isVisible()) << "\"no data\" before anything was read";
    ASSERT_TRUE(waitUntil([&] { return view.noteModel()->rowCount() == 5; }));
    EXPECT_TRUE(page->firstPageListed());
    EXPECT_FALSE(view.emptyView()->isVisible());
}

// Like a chat: the newest note at the bottom, 16 px above the oldest, and
// the list opens at its newest end.
TEST_F(ContentListViewTest, TheNewestNoteStandsAtTheBottomAndTheListOpensThere) {
    storeNotes(1, 30);
    page->refreshPage();
    ContentList& view = show();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LT(rowRect(29).top(), rowRect(30).top());
    EXPECT_EQ(rowRect(30).bottom(), view.viewport()->height() - 1) << "the newest note closes the column";
    const int oldestRow = view.noteModel()->rowOf(key(11));
    EXPECT_EQ(oldestRow, 0);
    EXPECT_EQ(cardOf(11).top() - rowRect(11).top(), NoteListDelegate::kTopSpace);
    EXPECT_EQ(cardOf(12).top() - rowRect(12).top(), 0);
}

// Reaching the oldest end loads the next page above, and the cards in view
// stay where they were on screen.
TEST_F(ContentListViewTest, LoadingOlderRowsKeepsTheVisibleRowsInPlace) {
    storeNotes(1, 100);
    page->refreshPage();
    ContentList& view = show();
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(200);
    settle();
    const auto [shownKey, shownTop] = firstVisible();
    bar->setValue(60);  // within 70 px of the oldest listed note: the next page comes
    settle();
    EXPECT_EQ(page->noteList.value().size(), 40);
    const int row = view.noteModel()->rowOf(shownKey);
    EXPECT_EQ(NoteListDelegate::cardRect(view.visualRect(view.noteModel()->index(row)), row).top(), shownTop + 140)
        << "the card stays where the scroll to 60 put it";
    EXPECT_GT(bar->value(), 60 + 20 * 30);
}

TEST_F(ContentListViewTest, AtTheOldestNoteTheFooterSaysSoWhenTheTopIsInView) {
    storeNotes(1, 25);
    page->refreshPage();
    ContentList& view = show();
    view.verticalScrollBar()->setValue(0);
    settle();
    view.verticalScrollBar()->setValue(0);
    settle();
    EXPECT_EQ(page->noteList.value().size(), 25);
    EXPECT_EQ(view.footer()->text(), QStringLiteral("已经到顶了"));
    EXPECT_TRUE(view.footer()->isVisible());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_FALSE(view.footer()->isVisible()) << "out of view at the newest end";
    page->refreshPage();  // a new list
    settle();
    EXPECT_EQ(view.footer()->text(), QString());
}

// The footer stands in the space above the oldest card and scrolls with it,
// so it never covers that card; over an empty list it says nothing.
TEST_F(ContentListViewTest, TheFooterScrollsWithTheOldestCardAndNeverCoversIt) {
    storeNotes(1, 25);
    page->refreshPage();
    ContentList& view = show();
    QScrollBar* bar = view.verticalScrollBar();
    for (int i = 0; i < 2; ++i) {
        bar->setValue(0);
        settle();
    }
    ASSERT_EQ(view.footer()->text(), QStringLiteral("已经到顶了"));
    const auto footerInViewport = [&] {
        return QRect(view.viewport()->mapFrom(view.footer()->parentWidget(), view.footer()->pos()),
                     view.footer()->size());
    };
    for (int scroll : {0, 10, 30}) {
        SCOPED_TRACE(scroll);
        bar->setValue(scroll);
        settle();
        const QRect oldest = cardOf(1);
        const QRect footer = footerInViewport();
        if (!view.footer()->isVisible()) continue;
        EXPECT_LE(footer.bottom(), oldest.top()) << "the footer ends above the oldest card";
        EXPECT_EQ(footer.top(), rowRect(1).top()) << "it moves with the rows";
    }
    EXPECT_TRUE(view.footer()->isVisible()) << "still partly in view 30 px down";
}

TEST_F(ContentListViewTest, APullOnAnEmptyListShowsNoFooterOverTheEmptyState) {
    page->refreshPage();
    ContentList& empty = show();
    empty.pullAtOldestEnd(PullIndicatorState::kTriggerPx + 5);
    clock.clock.advance(ContentList::kReleaseMs);
    settle();
    EXPECT_TRUE(empty.emptyView()->isVisible());
    EXPECT_FALSE(empty.footer()->isVisible()) << empty.footer()->text().toStdString();
}

// A load of older notes whose read fails says "Failed", never "已经到顶了",
// and does not retry on its own while nothing moves; the next scroll to the
// top tries again, and the oldest note is reached as usual.
TEST_F(ContentListViewTest, AFailedLoadAtTheTopClaimsNoEndAndTheNextScrollTriesAgain) {
    storeNotes(1, 45);
    page->refreshPage();
    ContentList& view = show();
    QScrollBar* bar = view.verticalScrollBar();
    const auto tableGone = [](bool gone) {
        ASSERT_TRUE(DBManager::instance().executeSql(gone ? "ALTER TABLE TABLE_NOTE_LIST RENAME TO TABLE_NOTE_LIST_gone"
                                                          : "ALTER TABLE TABLE_NOTE_LIST_gone RENAME TO TABLE_NOTE_LIST",
                                                     {}));
    };
    test::LogCapture log;
    const auto attempts = [] {
        return test::LogCapture::lines().filter(QStringLiteral("本地笔记读取失败")).size();
    };
    tableGone(true);
    bar->setValue(0);
    settle();
    EXPECT_EQ(view.footer()->text(), QStringLiteral("Failed"));
    EXPECT_EQ(page->noteList.value().size(), 20);
    const qsizetype tried = attempts();
    EXPECT_GT(tried, 0);
    settle();
    settle();
    EXPECT_EQ(attempts(), tried) << "no retry while the list stands still";

    tableGone(false);
    for (int scroll = 0; scroll < 6 && view.footer()->text() != QStringLiteral("已经到顶了"); ++scroll) {
        bar->setValue(qMin(bar->maximum(), 200));
        settle();
        bar->setValue(0);
        settle();
    }
    EXPECT_EQ(page->noteList.value().size(), 45);
    EXPECT_EQ(view.footer()->text(), QStringLiteral("已经到顶了"));
    EXPECT_EQ(view.noteModel()->rowOf(key(1)), 0) << "the oldest note stands at the top";
}

// A refresh at the newest end whose read fails says "刷新失败" and keeps the rows.
TEST_F(ContentListViewTest, ARefreshWhoseReadFailsSaysSoAndKeepsTheRows) {
    storeNotes(1, 30);
    page->refreshPage();
    ContentList& view = show();
    const auto pullToRefresh = [&] {
        view.pullAtNewestEnd(75);
        clock.clock.advance(ContentList::kReleaseMs);  // the wheel stopped
        settle();
    };
    ASSERT_TRUE(DBManager::instance().executeSql("ALTER TABLE TABLE_NOTE_LIST RENAME TO TABLE_NOTE_LIST_gone", {}));
    pullToRefresh();
    EXPECT_EQ(view.header()->text(), QStringLiteral("刷新失败"));
    EXPECT_EQ(view.noteModel()->rowCount(), 20);
    ASSERT_TRUE(DBManager::instance().executeSql("ALTER TABLE TABLE_NOTE_LIST_gone RENAME TO TABLE_NOTE_LIST", {}));
    clock.clock.advance(PullIndicatorState::kResultMs);
    storeNotes(31, 31);
    pullToRefresh();
    EXPECT_EQ(view.header()->text(), QStringLiteral("刷新成功"));
    EXPECT_EQ(page->noteList.value().first().uniqueId, key(31));
}

// A pull at the newest end: the texts follow the distance, a release past
// 70 px reloads the first page, and the result shows for one second.
TEST_F(ContentListViewTest, PullingUpAtTheNewestEndRefreshes) {
    storeNotes(1, 30);
    page->refreshPage();
    ContentList& view = show();
    storeNotes(31, 31);
    view.pullAtNewestEnd(30);
    EXPECT_EQ(view.header()->text(), QStringLiteral("上拉刷新"));
    EXPECT_TRUE(view.header()->isVisible());
    view.pullAtNewestEnd(75);
    EXPECT_EQ(view.header()->text(), QStringLiteral("松手刷新"));
    clock.clock.advance(ContentList::kReleaseMs);  // the wheel stopped
    EXPECT_EQ(view.header()->text(), QStringLiteral("正在刷新")) << "the page is read off the UI thread";
    ASSERT_TRUE(test::waitUntil([&] { return view.header()->text() == QStringLiteral("刷新成功"); }));
    EXPECT_EQ(page->noteList.value().first().uniqueId, key(31));
    clock.clock.advance(999);
    EXPECT_TRUE(view.header()->isVisible());
    clock.clock.advance(1);
    EXPECT_FALSE(view.header()->isVisible());
}

TEST_F(ContentListViewTest, TheWheelPullsOnlyPastAnEnd) {
    storeNotes(1, 30);
    page->refreshPage();
    ContentList& view = show();
    QScrollBar* bar = view.verticalScrollBar();
    const auto wheel = [&](int notches) {
        QWheelEvent event(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    const int newest = bar->maximum();
    QStringList shown;
    for (int notches : {-1, -1, 1, 1}) {
        wheel(notches);
        shown << view.header()->text();
        EXPECT_EQ(bar->value(), newest) << "a pull does not scroll";
    }
    EXPECT_EQ(shown, (QStringList{"上拉刷新", "松手刷新", "上拉刷新", ""}));
    wheel(1);
    EXPECT_LT(bar->value(), newest) << "the pull given back, the wheel scrolls";
    const int middle = bar->value();
    wheel(-1);
    EXPECT_GT(bar->value(), middle);
    EXPECT_EQ(view.header()->text(), QString());
    clock.clock.advance(ContentList::kReleaseMs);
    EXPECT_EQ(page->localPage, 1) << "nothing was refreshed or loaded";
}

// A rebuild by id measures that row alone; a changed body builds one new
// document, and the rows in view keep their place.
TEST_F(ContentListViewTest, ARowUpdateByIdMeasuresOnlyThatRow) {
    storeNotes(1, 60);
    page->refreshPage();
    ContentList& view = show();
    NoteListDelegate* delegate = view.noteDelegate();
    const int built = delegate->documentsBuilt();
    const int measured = delegate->heightsMeasured();
    view.rebuildRows({key(50)});
    settle();
    EXPECT_EQ(delegate->heightsMeasured(), measured + 1);
    EXPECT_EQ(delegate->documentsBuilt(), built) << "the body did not change: its document is reused";

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    settle();
    const auto top = firstVisible();
    ASSERT_GT(view.noteModel()->rowOf(top.first), view.noteModel()->rowOf(key(42))) << "the changed row lies above the view";
    const int tallBefore = rowRect(42).height();
    page->updateContentListItem(note(42, QStringLiteral("a much longer note ").repeated(30)));
    settle();
    EXPECT_EQ(delegate->documentsBuilt(), built + 1);
    EXPECT_EQ(delegate->heightsMeasured(), measured + 2);
    EXPECT_GT(rowRect(42).height(), tallBefore);
    EXPECT_EQ(firstVisible(), top) << "the rows in view did not move";
}

// Every change of the list measures the rows it touches and no other, and
// leaves the layout a measure of every row would give: rows end to end,
// each as tall as its delegate says. An older page measures its own rows
// and the row that was first (it gives up the space above the list), so a
// page costs the same at any depth.
TEST_F(ContentListViewTest, EachListChangeMeasuresOnlyTheRowsItTouches) {
    storeNotes(1, 200);
    page->refreshPage();
    ContentList& view = show();
    NoteListModel* model = view.noteModel();
    NoteListDelegate* delegate = view.noteDelegate();
    const auto laidOutAsAWhole = [&]() -> testing::AssertionResult {
        int top = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect rect = view.visualRect(model->index(row)).translated(0, view.verticalScrollBar()->value());
            const int height = delegate->sizeHint({}, model->index(row)).height();
            if (rect.top() != top || rect.height() != height)
                return testing::AssertionFailure() << "row " << row << " at " << rect.top() << ", " << rect.height()
                                                   << " tall; a whole layout puts it at " << top << ", " << height;
            top += height;
        }
        if (view.verticalScrollBar()->maximum() + view.viewport()->height() != top)
            return testing::AssertionFailure() << "the content ends elsewhere";
        return testing::AssertionSuccess();
    };
    const auto bin = [&](int n) {
        ContentBean binned = note(n);
        binned.status = 2;
        page->updateContentList(binned);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        int mostAsked;  // sizes the change may ask of the delegate
    };
    const Step steps[] = {
        {"an older page", [&] { test::loadOlder(*page); }, 21},
        {"another older page", [&] { test::loadOlder(*page); }, 21},
        {"the oldest row binned", [&] { bin(141); }, 1},
        {"a row in the middle binned", [&] { bin(170); }, 0},
        {"a new note at the newest end", [&] { page->updateContentList(note(201)); }, 1},
        {"a row grows", [&] { page->updateContentListItem(note(160, QStringLiteral("taller ").repeated(40))); }, 1},
    };
    ASSERT_TRUE(laidOutAsAWhole());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int asked = delegate->sizesAsked();
        step.change();
        settle();
        EXPECT_LE(delegate->sizesAsked() - asked, step.mostAsked);
        EXPECT_TRUE(laidOutAsAWhole());
    }
    EXPECT_EQ(model->rowCount(), 20 * 3 - 2 + 1);
}

// A new width measures the rows in view at once and the others a slice per
// turn, outward from the view, which keeps its place throughout; each row
// has a height to scroll by all along, and once the last slice ran the
// layout is the one a measure of every row gives. A row scrolled into view
// before its turn is measured before it is painted.
TEST_F(ContentListViewTest, ANewWidthMeasuresTheRowsInViewFirstAndTheOthersBySlices) {
    storeNotes(1, 80, QStringLiteral("a note long enough to wrap onto more lines in a narrow list ").repeated(3));
    page->refreshPage();
    ContentList& view = show(600, 500);
    for (int i = 0; i < 3; ++i) {
        page->onLoadMore();
        settle();
    }
    NoteListModel* model = view.noteModel();
    NoteListDelegate* delegate = view.noteDelegate();
    ASSERT_EQ(model->rowCount(), 80);
    const auto measuredAsNow = [&](int row) { return view.rowHeight(row) == delegate->sizeHint({}, model->index(row)).height(); };
    const auto rowsInView = [&] {
        QList<int> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            if (view.visualRect(model->index(row)).intersects(view.viewport()->rect())) rows << row;
        return rows;
    };
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    const auto shown = firstVisible();
    constexpr int kSlice = 4;
    view.setSliceRows(kSlice);

    view.resize(360, 500);  // narrower: the texts wrap onto more lines
    EXPECT_EQ(firstVisible(), shown) << "the rows in view moved";
    const int left = view.unmeasuredRows();
    EXPECT_GT(left, 0);
    EXPECT_LE(80 - left, int(rowsInView().size()) + kSlice + 2) << "more than the rows in view were measured at once";
    for (int row : rowsInView()) EXPECT_TRUE(measuredAsNow(row)) << "row " << row << " in view";
    EXPECT_EQ(bar->maximum() + view.viewport()->height(), view.contentsSize().height());

    // One turn measures one slice, nearest the view first.
    const int asked = delegate->sizesAsked();
    QCoreApplication::processEvents();
    EXPECT_LE(delegate->sizesAsked() - asked, kSlice + 2);
    EXPECT_EQ(view.unmeasuredRows(), left - kSlice);
    EXPECT_EQ(firstVisible(), shown);

    // Scrolled to the oldest rows before their turn: painted as measured now.
    bar->setValue(0);
    view.viewport()->repaint();
    for (int row : rowsInView()) EXPECT_TRUE(measuredAsNow(row)) << "row " << row << " scrolled into view";

    for (int turn = 0; turn < 200 && view.unmeasuredRows() > 0; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(view.unmeasuredRows(), 0);
    int top = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect rect = view.visualRect(model->index(row)).translated(0, bar->value());
        ASSERT_EQ(rect.top(), top) << "row " << row;
        ASSERT_TRUE(measuredAsNow(row)) << "row " << row;
        top += rect.height();
    }
    EXPECT_EQ(bar->maximum() + view.viewport()->height(), top);
}

// Only the changed row is repainted when its height stays; when it grows
// or shrinks the rows around it move. Either way the screen must show what
// a full repaint shows, never a stale row.
TEST_F(ContentListViewTest, AnUpdatedRowLeavesTheScreenAsAFullRepaintDrawsIt) {
    struct Case {
        const char* name;
        int note;       // the changed note; 60 is the newest, at the bottom
        bool scrolled;  // view in the middle of the list, not at the newest end
        QString text;
    };
    const QString tall = QStringLiteral("a much longer note ").repeated(30);
    const Case cases[] = {
        {"same height, in view", 57, false, QStringLiteral("note 5x")},
        {"grows, in view", 57, false, tall},
        {"shrinks, in view", 57, false, QStringLiteral("short")},
        {"grows, in the middle", 50, true, tall},
        {"shrinks, in the middle", 50, true, QStringLiteral("short")},
        {"grows, above the view", 43, true, tall},
    };
    storeNotes(1, 60);
    page->refreshPage();
    ContentList& view = show();
    const auto onScreen = [&] { return QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(c.scrolled ? bar->maximum() / 2 : bar->maximum());
        settle();
        const int before = rowRect(c.note).height();
        // As a push changes a listed note: by id, without a rebuild of the list.
        page->changeListedNotes([&](ContentBean& n) {
            if (n.uniqueId != key(c.note)) return false;
            n.content.first().insert = c.text;
            return true;
        });
        settle();
        if (c.text == tall) {
            EXPECT_GT(rowRect(c.note).height(), before);
        }
        EXPECT_EQ(rowRect(c.note).bottom() + 1, rowRect(c.note + 1).top()) << "the next row moved with it";
        const QImage shown = onScreen();
        view.viewport()->repaint();
        settle();
        EXPECT_TRUE(shown == onScreen()) << "a row on screen was not repainted";
    }
}

TEST_F(ContentListViewTest, AtMostOneLiveTextViewFollowsThePointer) {
    storeNotes(1, 10);
    page->refreshPage();
    ContentList& view = show();
    const QRect a = cardOf(10), b = cardOf(9);
    QTest::mouseMove(view.viewport(), a.center());
    settle();
    ASSERT_EQ(visibleLiveViews(), 1);
    EXPECT_EQ(view.liveView()->geometry(), view.noteDelegate()->bodyRect(rowRect(10), view.noteModel()->rowOf(key(10))));
    QTest::mouseMove(view.viewport(), QPoint(b.left() + 2, b.top() + 2));
    settle();
    EXPECT_EQ(visibleLiveViews(), 1);
    EXPECT_EQ(view.liveView()->geometry(), view.noteDelegate()->bodyRect(rowRect(9), view.noteModel()->rowOf(key(9))));
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("liveNoteBody")).size(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.viewport(), &leave);
    settle();
    EXPECT_EQ(visibleLiveViews(), 0);
}

TEST_F(ContentListViewTest, TheEditorRowClosesThroughItsCallback) {
    storeNotes(1, 5);
    page->refreshPage();
    ContentList& view = show();
    listVm->editContent(page->noteList.value().at(1));
    settle();
    ASSERT_NE(view.editorRow(), nullptr);
    EXPECT_EQ(rowRect(4).height(), view.editorRow()->sizeHint().height()) << "the row is as tall as its editor";
    view.editorRow()->findChild<QPushButton*>(QStringLiteral("editContentClose"))->click();
    settle();
    EXPECT_EQ(view.editorRow(), nullptr);
    EXPECT_FALSE(page->noteList.value().at(1).isEditing);
    EXPECT_FALSE(ContentController::isInPlaceEditing);
    EXPECT_TRUE(view.findChildren<QWidget*>(QStringLiteral("editContentRow")).isEmpty());
}

// The newest card opens its editor at the bottom of the list: the list
// scrolls so the whole editor, its save bar included, is in view.
TEST_F(ContentListViewTest, AnEditorOpenedAtTheBottomIsScrolledIntoView) {
    storeNotes(1, 30);
    page->refreshPage();
    ContentList& view = show();
    settle();
    listVm->editContent(page->noteList.value().first());
    settle();
    ASSERT_NE(view.editorRow(), nullptr);
    const QRect editor(view.editorRow()->mapTo(view.viewport(), QPoint(0, 0)), view.editorRow()->size());
    EXPECT_LE(editor.bottom(), view.viewport()->height()) << "the bar is not cut off";
    EXPECT_GE(editor.top(), 0);
}

// Documents are kept for a bounded number of notes; heights for many more, so a
// long list lays out without building documents again.
TEST_F(ContentListViewTest, DocumentsAreKeptInABoundedCache) {
    storeNotes(1, 400);
    page->refreshPage();
    while (test::loadOlder(*page) == ContentController::LoadResult::loaded) {
    }
    ASSERT_EQ(page->noteList.value().size(), 400);
    ContentList& view = show();
    NoteListDelegate* delegate = view.noteDelegate();
    EXPECT_EQ(delegate->cachedDocuments(), NoteListDelegate::kDocumentCache);
    const int built = delegate->documentsBuilt();
    const int measured = delegate->heightsMeasured();
    // A taller row lays all 400 out again, from their cached heights.
    page->updateContentListItem(note(200, QStringLiteral("taller ").repeated(40)));
    settle();
    EXPECT_EQ(delegate->documentsBuilt(), built + 1);
    EXPECT_EQ(delegate->heightsMeasured(), measured + 1);
    EXPECT_EQ(delegate->cachedDocuments(), NoteListDelegate::kDocumentCache);
}

}  // namespace
