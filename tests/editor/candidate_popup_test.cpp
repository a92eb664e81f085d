/*
 * Pins down where the tag and note pop-ups open, what a note search finds, and how keys and
 * pointer act on an open pop-up. A tracker takes its token from the editor's text, starting at
 * startIndex; the candidates go into an Observable, the show call opens the shared pop-up, and a
 * pick comes back through the tracker's callback. The pop-up tests therefore set startIndex first,
 * then update the token, fill the candidates and show. The pop-ups are shared instances that
 * outlive a single test, so the fixture clears them before its trackers go.
 */
#include "editor_fixture.h"

#include "app/app_service.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "point/send_point_manager.h"
#include "support/test_env.h"
#include "utils/app_storage_util.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/note_search.h"
#include "widget/quill_screen/tag_event_helper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One caret position in an owner of the given width, with the corner expected from each of the two
// pop-ups.
struct PlacementCase {
    QPoint caret;
    int ownerWidth;
    QPoint tagCorner;
    QPoint noteCorner;
};

// Normally the corner lies 30 left of the caret at the caret's height. From a caret height of 150
// on, the tag pop-up moves up by 150 and the note pop-up by 260, so a caret at 300 gives 150 and
// 40; the result may be negative, as 150 - 260 = -110 shows. With an owner 600 wide, a caret at
// 355 leaves exactly 245 and still opens at 325, while 356 leaves 244 and opens at 356 - 245 =
// 111. For a caret at 900 the note pop-up would get 640 and is held at 400.
TEST(CandidatePopupPlacementTest, ThePopUpsOpenNearTheCaretAndStayInReach) {
    const QList<PlacementCase> cases{
        // High caret: at its height; low caret: above it.
        {{100, 100}, 600, {70, 100}, {70, 100}},
        {{100, 300}, 600, {70, 150}, {70, 40}},
        {{100, 150}, 600, {70, 0}, {70, -110}},
        {{100, 149}, 600, {70, 149}, {70, 149}},
        // Less than 245 right of the caret: the pop-up opens to its left.
        {{400, 100}, 600, {155, 100}, {155, 100}},
        {{355, 100}, 600, {325, 100}, {325, 100}},
        {{356, 100}, 600, {111, 100}, {111, 100}},
        // The note pop-up's top is never below 400.
        {{100, 900}, 600, {70, 750}, {70, 400}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(TagHeaper::corner(c.caret, c.ownerWidth), c.tagCorner) << c.caret.x() << "," << c.caret.y();
        EXPECT_EQ(NoteListHelper::corner(c.caret, c.ownerWidth), c.noteCorner) << c.caret.x() << "," << c.caret.y();
    }
}

// A signed-in user's notes database.
class NoteSearchTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // The user's id is stored both on its own and in the user record, and it matches the
        // userId that note() gives its rows.
        AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("u1"));
        UserInfo user;
        user.userId = QStringLiteral("u1");
        UserInfoManager::saveUserInfo(user);
        ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/notes.db")));
    }
    void TearDown() override {
        // Lets queued work run while the database is still open.
        QCoreApplication::processEvents();
        DBManager::instance().close();
        DataRootTest::TearDown();
    }
    static db::Row note(const QString& id, const QString& text, int createTime, const QVariantMap& fields = {}) {
        db::Row row{{QStringLiteral("id"), id},
                    {QStringLiteral("unique_id"), id},
                    {QStringLiteral("userId"), QStringLiteral("u1")},
                    {QStringLiteral("status"), 1},
                    {QStringLiteral("type"), QStringLiteral("1")},
                    {QStringLiteral("create_time"), QString::number(createTime)},
                    {QStringLiteral("update_time"), createTime},
                    {QStringLiteral("searchStr"), text},
                    {QStringLiteral("parent_id"), QString()}};
        // The extra fields go in last, so they replace the defaults: {"status", 2} turns a live
        // note into a binned one.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) row.insert(it.key(), it.value());
        return row;
    }
    static QStringList ids(const db::Rows& rows) {
        QStringList out;
        for (const db::Row& row : rows) out.append(row.value(QStringLiteral("unique_id")).toString());
        return out;
    }
    static QStringList ids(const QList<ContentBean>& notes) {
        QStringList out;
        for (const ContentBean& n : notes) out.append(n.uniqueId);
        return out;
    }
    // The rows come in pairs that tell a literal search from a pattern: "50%" read as a pattern
    // would also match "rose 5000 today", and "a_b" would also match "axb". The create times rise
    // from row to row, so newest first is the reverse of this order.
    void insertNotes() {
        ASSERT_TRUE(DBActionHelper::insertList(
            DbTables::noteList,
            {note("pct", "rose 50% today", 1700000001), note("plain", "rose 5000 today", 1700000002),
             note("under", "a_b", 1700000003), note("other", "axb", 1700000004),
             note("slash", "c:\\temp", 1700000005), note("picture", "rose", 1700000006, {{"type", "30"}}),
             note("video", "rose", 1700000007, {{"type", "31"}}), note("voice", "rose", 1700000008, {{"type", "3"}}),
             note("binned", "rose", 1700000009, {{"status", 2}}), note("theirs", "rose", 1700000010, {{"userId", "u2"}}),
             note("follow", "rose child", 1700000011, {{"parent_id", "plain"}})}));
    }
};

TEST_F(NoteSearchTest, TheTypedTextIsFoundLiterallyWildcardsIncluded) {
    insertNotes();
    EXPECT_EQ(ids(NoteSearch::find(QStringLiteral("50%"))), QStringList{"pct"}) << "\"%\" is no wildcard";
    EXPECT_EQ(ids(NoteSearch::find(QStringLiteral("a_b"))), QStringList{"under"}) << "\"_\" is no wildcard";
    EXPECT_EQ(ids(NoteSearch::find(QStringLiteral("c:\\t"))), QStringList{"slash"});
    // The quote has to stay part of the searched text; if it ended an SQL string, the OR would
    // match every row.
    EXPECT_EQ(ids(NoteSearch::find(QStringLiteral("' OR 1=1 --"))), QStringList{});
    // The marker and the spaces around the text are removed before the search.
    EXPECT_EQ(NoteSearch::searchText(QStringLiteral("@ 50% ")), QStringLiteral("50%"));
}

TEST_F(NoteSearchTest, AnAtAloneListsEveryLiveTextNoteOfTheUserNewestFirst) {
    insertNotes();
    EXPECT_EQ(ids(NoteSearch::find(NoteSearch::searchText(QStringLiteral("@")))),
              (QStringList{"follow", "video", "picture", "slash", "other", "under", "plain", "pct"}))
        << "voice notes, binned notes and other users' notes are not offered; follow-up records are";
}

// Results arrive through the event loop, after the call that asked for them has returned. Two
// searches are therefore under way at once here, and the older one must find on arrival that it
// has been replaced.
TEST_F(NoteSearchTest, ASupersededSearchNeverAddsItsRowsToTheNewerOne) {
    insertNotes();
    Observable<QList<ContentBean>> candidates;
    NoteTracker tracker(nullptr, nullptr, &candidates, {}, {});
    tracker.token = QStringLiteral("@50%");
    tracker.populateActiveNoteList();
    tracker.token = QStringLiteral("@a_b");
    int done = 0;
    tracker.populateActiveNoteList([&done] { ++done; });
    // No event runs between the two searches, so both are still pending at this point. If the
    // first were not dropped, "pct" would stand in the list next to "under".
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(candidates.value()), QStringList{"under"});
    EXPECT_EQ(done, 1);

    tracker.token = QStringLiteral("@rose");
    tracker.populateActiveNoteList();
    // The reset comes before the search can deliver. The list held "under" until now, so a size of
    // 0 also shows that the old candidates are gone.
    tracker.resetHoverTagState();
    QCoreApplication::processEvents();
    EXPECT_EQ(candidates.value().size(), 0) << "a dropped token takes its search with it";
}

// An editor with its two trackers and the shared pop-ups.
class CandidatePopupTest : public test::EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // A fatal failure inside showWindow() would only leave that function; the macro ends SetUp
        // as well, before the trackers are built on an editor without its window.
        ASSERT_NO_FATAL_FAILURE(showWindow());
        // Both trackers report into the same picked list and closed counter, so a test that uses
        // one of them can read either result directly.
        tags = std::make_unique<TagTracker>(
            &controller, editor, &tagCandidates, [this](const QString& name) { picked.append(name); },
            [this] { ++closed; });
        notes = std::make_unique<NoteTracker>(
            &controller, editor, &noteCandidates, [this](const QString& id) { picked.append(id); },
            [this] { ++closed; });
    }
    void TearDown() override {
        // The order matters: the pop-ups are cleared while their trackers exist, and the trackers
        // go before the base class takes down the editor and controller they point to.
        TagHeaper::instance().clearTagsRes();
        NoteListHelper::instance().clearTagsRes();
        tags.reset();
        notes.reset();
        EditorWindowTest::TearDown();
    }
    static TagList tag(const QString& name) {
        TagList t;
        t.name = name;
        return t;
    }
    static ContentBean noteBean(const QString& id, const QString& text) {
        ContentBean n;
        n.uniqueId = id;
        n.searchStr = text;
        return n;
    }
    // Brings the tag pop-up to its open state by hand. In "a #" the marker stands at index 2,
    // which is why startIndex is 2, and the token becomes "#".
    void openTags(const QStringList& names) {
        QTest::keyClicks(editor, "a #");
        tags->startIndex = 2;
        tags->updateTagString(QLatin1Char('#'));
        QList<TagList> list;
        for (const QString& n : names) list.append(tag(n));
        tags->populateActiveTagList(list);
        tags->showTagListToast();
    }
    // Sends the press alone, without a release, and can mark it as auto-repeat, which
    // QTest::keyClick does not offer. The event is handled before the call returns.
    void press(int key, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(editor, &event);
    }

    // Declared ahead of the trackers, which keep their addresses, so that the lists are destroyed
    // after them.
    Observable<QList<TagList>> tagCandidates;
    Observable<QList<ContentBean>> noteCandidates;
    std::unique_ptr<TagTracker> tags;
    std::unique_ptr<NoteTracker> notes;
    QStringList picked;
    // Counts how often the owner's reset callback ran; a pick must leave it unchanged.
    int closed = 0;
};

TEST_F(CandidatePopupTest, EnterWithNothingMovedPicksTheFirstTagWithoutALineBreak) {
    openTags({"work", "walk"});
    EXPECT_EQ(tags->token, QStringLiteral("#"));
    TagHeaper& popup = TagHeaper::instance();
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.rowCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the pop-up never takes the keyboard";

    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{"work"});
    EXPECT_FALSE(popup.isOpen());
    // The last line break belongs to the document itself. An Enter that had reached the editor
    // would give "a #\n\n".
    EXPECT_EQ(controller.plainText(), QStringLiteral("a #\n")) << "the taken Enter typed nothing";
    EXPECT_EQ(tags->token, QString());
    EXPECT_EQ(tagCandidates.value().size(), 0);
    EXPECT_EQ(closed, 0) << "a pick does not run the owner's reset";
    EXPECT_EQ(sent, QStringList{QStringLiteral("/v1/system/visitor/209")});
}

// The selection goes 0, 0, 1, 1, 2, 2: Up is held at the first row, the repeated Down is ignored,
// and the last Down is held at the third row.
TEST_F(CandidatePopupTest, ArrowsStopAtTheEndsRepeatsAndEscapeAreNotTaken) {
    openTags({"one", "two", "three"});
    TagHeaper& popup = TagHeaper::instance();
    press(Qt::Key_Up);
    EXPECT_EQ(popup.selectedIndex(), 0) << "Arrow Up on the first row";
    press(Qt::Key_Down);
    press(Qt::Key_Down, true);
    EXPECT_EQ(popup.selectedIndex(), 1) << "a held key moves one row only";
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(popup.selectedIndex(), 2) << "Arrow Down on the last row";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(popup.isOpen()) << "Escape reaches the editor and the pop-up stays";
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(popup.isOpen()) << "the keypad's Enter is not taken";
    QTest::keyClicks(editor, "t");
    // The line break before "t" comes from the keypad's Enter, which shows that the key went
    // through to the editor.
    EXPECT_EQ(controller.plainText(), QStringLiteral("a #\nt\n")) << "typing goes on into the editor";

    // The list shrinks to one row while the selection is still at 2. Up must then land on 0;
    // counting down from the old value would give 1.
    tagCandidates.setAndNotify({tag("two")});
    EXPECT_EQ(popup.highlightedRow(), 0) << "past the end, the last row is highlighted";
    press(Qt::Key_Up);
    EXPECT_EQ(popup.selectedIndex(), 0);
}

TEST_F(CandidatePopupTest, ANoteWithoutTextTakesNoRowYetTheKeysReachIt) {
    QTest::keyClicks(editor, "@");
    notes->startIndex = 0;
    notes->updateTagString(QLatin1Char('@'));
    noteCandidates.setAndNotify({noteBean("n1", "first"), noteBean("n2", ""), noteBean("n3", "third")});
    notes->showNoteListToast();
    NoteListHelper& popup = NoteListHelper::instance();
    ASSERT_TRUE(popup.isOpen());
    auto* list = popup.layer()->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    // The empty note keeps its place in the model with a height of 0, so row numbers still match
    // the candidate list. One Down from "n1" therefore selects the unseen "n2", and Enter picks
    // it.
    EXPECT_EQ(list->sizeHintForRow(1), 0);
    EXPECT_GT(list->sizeHintForRow(0), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{"n2"});
    EXPECT_EQ(sent, QStringList{QStringLiteral("/v1/system/visitor/208")});
}

// A note's text that takes two lines is drawn inside its own row, at the
// usual text size and a larger one: nothing of it runs into the next row.
TEST_F(CandidatePopupTest, ANoteTextThatWrapsStaysInsideItsRow) {
    // Nine characters repeated twelve times make 108 without a space, so the line can break only
    // between characters.
    const QString longText = QString(QStringLiteral("一段很长的笔记内容")).repeated(12);
    for (double scale : {1.0, 1.4}) {
        SCOPED_TRACE(scale);
        textScaleNotifier.set(scale);
        QTest::keyClicks(editor, "@");
        // The text ends with the document's own line break, so the "@" just typed is the last
        // character but one: "@\n" gives 2 - 2 = 0, and "@@\n" on the second round gives 1.
        notes->startIndex = int(controller.plainText().size()) - 2;
        notes->updateTagString(QLatin1Char('@'));
        noteCandidates.setAndNotify({noteBean("n1", longText), noteBean("n2", "short")});
        notes->showNoteListToast();
        NoteListHelper& popup = NoteListHelper::instance();
        ASSERT_TRUE(popup.isOpen());
        auto* list = popup.layer()->findChild<QListView*>();
        ASSERT_NE(list, nullptr);
        const QModelIndex first = list->model()->index(0, 0);
        const QRect row = list->visualRect(first);
        ASSERT_GT(row.height(), 0);
        // The image is 40 pixels taller than the row, so that text running over the bottom is
        // caught in that strip instead of being cut off at the image's edge.
        QImage ink(row.width(), row.height() + 40, QImage::Format_ARGB32);
        ink.fill(Qt::transparent);
        {
            // The painter lives in its own block because it has to finish before the image's
            // pixels are read.
            QPainter painter(&ink);
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            // The row is drawn from the image's origin, wherever it lies in the list; its size
            // stays the one the list gave it.
            option.rect = QRect(QPoint(0, 0), row.size());
            list->itemDelegate()->paint(&painter, option, first);
        }
        int below = 0;
        // On the transparent ground, a pixel with any alpha at all has been painted.
        for (int y = row.height(); y < ink.height(); ++y)
            for (int x = 0; x < ink.width(); ++x) below += qAlpha(ink.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_EQ(below, 0) << "the text's second line passes the row's bottom";
        // QRect::bottom() is the last pixel inside the row, hence the + 1: the second row starts
        // right below, with no gap or overlap.
        EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).top(), row.bottom() + 1);
        NoteListHelper::instance().clearTagsRes();
    }
    textScaleNotifier.set(1.0);
}

TEST_F(CandidatePopupTest, AClickOnARowPicksItAndAPointerDownElsewhereResetsTheOwner) {
    openTags({"one", "two"});
    auto* list = TagHeaper::instance().layer()->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    // visualRect() is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(picked, QStringList{"two"});
    EXPECT_FALSE(TagHeaper::instance().isOpen());

    openTags({"one"});
    ASSERT_TRUE(TagHeaper::instance().isOpen());
    // The list is looked up afresh, as the pop-up has been closed and reopened since the first
    // lookup. The press goes to the list itself, near its corner, and not to a row.
    QTest::mousePress(list = TagHeaper::instance().layer()->findChild<QListView*>(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_TRUE(TagHeaper::instance().isOpen()) << "a pointer-down on the pop-up's edge leaves it open";
    QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    // One in total: the pick and the press on the edge added nothing, the press in the editor did.
    EXPECT_EQ(closed, 1) << "the owner's reset ran";
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(TagHeaper::instance().selectedIndex(), 0) << "the closed pop-up no longer takes keys";
}

// Typing "#" opens a framed box: a grey edge all round on white, and a
// shadow along its bottom and right that fades outwards.
TEST_F(CandidatePopupTest, TheTagPopUpHasAFrameAndAShadow) {
    openTags({"one", "two"});
    QWidget* layer = TagHeaper::instance().layer();
    ASSERT_NE(layer, nullptr);
    // RGB32 has no alpha, so the grey values compared below come from the colours alone.
    const QImage shot = layer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The shadow takes the last s = 3 columns and rows. In a shot 200 wide, the box's right edge
    // is at 196 and the shadow runs from 197 to 199.
    const int w = shot.width(), h = shot.height(), mid = h / 2, midX = w / 2, s = 3;
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
    // The edge of the box, left, top, right and bottom, against its white inside.
    for (QPoint edge : {QPoint(0, mid), QPoint(midX, 0), QPoint(w - 1 - s, mid), QPoint(midX, h - 1 - s)}) {
        EXPECT_LT(grey(edge.x(), edge.y()), 235) << edge.x() << "," << edge.y();
    }
    EXPECT_GT(grey(w - 1 - s - 4, mid), 250) << "white inside the box";
    // The shadow: darker next to the box, lighter further out.
    EXPECT_LT(grey(w - s, mid), grey(w - 1, mid));
    EXPECT_LT(grey(midX, h - s), grey(midX, h - 1));
}

// A hidden window stands for an editor that cannot say where its caret is. The token must still
// follow the text, since tracking does not depend on the pop-up being open.
TEST_F(CandidatePopupTest, WithoutACaretPositionNoPopUpOpensAndTheTokenIsStillTracked) {
    window->hide();
    tags->startIndex = 0;
    controller.replaceText(0, 0, QStringLiteral("#wo"));
    // The second argument is the index of the last character taken: from 0 to 2 gives "#wo", and
    // from 0 to 1 gives "#w".
    tags->updateTagString(QLatin1Char('#'), 2);
    tags->populateActiveTagList({tag("work")});
    tags->showTagListToast();
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_EQ(tags->token, QStringLiteral("#wo"));
    tags->updateTagString(QLatin1Char('#'), 1);
    EXPECT_EQ(tags->token, QStringLiteral("#w"));
    // From index 1 the text reads "wo", which lacks the marker, so the token is emptied and the
    // earlier "#w" is not kept.
    tags->startIndex = 1;
    tags->updateTagString(QLatin1Char('#'), 2);
    EXPECT_EQ(tags->token, QString()) << "a token must begin with its marker";
}

}  // namespace
