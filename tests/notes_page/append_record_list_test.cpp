// The follow-up records under a note card: when the list is limited to
// 250 px or shown in full, and the painted record cards under the pointer
// (their buttons, badges and tooltips) in the notes page's list.
#include "notes_list_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "pages/content/widget/append_record/append_record_actions.h"
#include "pages/content/widget/append_record/append_record_list.h"
#include "pages/content/widget/append_record/append_record_tiles.h"
#include "pages/content/widget/card/custom_card.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_services.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/overlay_host.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Kind = HeaderItem::Kind;

// Makes a note of one text item whose words are its own id, so "r0" reads "r0\n". The id also
// serves as uniqueId, and both times are fixed at 1000, so two beans differ only by id and type.
ContentBean bean(const QString& id, const QString& type = QStringLiteral("text")) {
    ContentBean b;
    b.id = b.uniqueId = id;
    ContentItem item;
    item.insert = id + QLatin1Char('\n');
    b.content = {item};
    b.type = type;
    b.createTime = b.updateTime = 1000;
    return b;
}

// The records are named r0, r1 and so on by position, the same index the layout passes to its
// height callback. With 0 records the parent has an empty list.
ContentBean parentWith(int records) {
    ContentBean parent = bean(QStringLiteral("parent"));
    for (int i = 0; i < records; ++i) parent.appendRecords.append(bean(QStringLiteral("r%1").arg(i)));
    return parent;
}

// Limited or in full, by the record count at first and by the button after;
// the button shows while the column is taller than 250. A record in the
// recycle bin (a card height of 0) takes no room.
TEST(AppendRecordListLayoutTest, TheListIsLimitedOrInFullAsItsRecordsAndTheirHeightsSay) {
    // Line height and gap are read from the class, so the expected heights below follow its
    // values. Only the 250 limit and the 8 px beside the button's line are written out.
    const int line = AppendRecordList::buttonLineHeight();
    const int gap = AppendRecordList::kCardGap;
    struct Case {
        const char* name;
        QList<int> heights;
        bool tapped;
        bool inFull;
        int cards;
        int height;
        QString button;  // "" when none
    };
    const QString all = AppendRecordList::kShowAll;
    const QString less = AppendRecordList::kShowLess;
    // Heights are the cards' sum plus one gap between neighbours. Five cards of 60 in full give
    // 300 + 4 gaps, and then the button's line and 8 px. Three of 40 stay under 250 and get no
    // such line, while four of 20 in full keep it though no button shows. In {40, 0, 40} the
    // middle record counts neither as a card nor for a gap, leaving 80 + one gap.
    const QList<Case> cases{
        {"three short ones", {40, 40, 40}, false, false, 3, 120 + 2 * gap, ""},
        {"three together taller than 250", {100, 100, 100}, false, false, 3, 250, all},
        {"one taller than 250", {400}, false, false, 1, 250, all},
        {"five start in full", {60, 60, 60, 60, 60}, false, true, 5, 300 + 4 * gap + line + 8, less},
        {"five, tapped: the first four cut at 250", {60, 60, 60, 60, 60}, true, false, 4, 250, all},
        {"four short ones in full keep the gap", {20, 20, 20, 20}, false, true, 4, 80 + 3 * gap + line + 8, ""},
        {"one in the recycle bin", {40, 0, 40}, false, false, 2, 80 + gap, ""},
        {"all in the recycle bin", {0, 0}, false, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentBean parent = parentWith(int(c.heights.size()));
        // A tap flips the starting state, which the inequality expresses. Five records start in
        // full, so true != true gives a limited list; three start limited, and untapped they stay
        // so.
        const bool inFull = AppendRecordList::startsInFull(parent) != c.tapped;
        // The callback hands back the case's own heights, so no text is measured and the width of
        // 400 has no effect on them.
        const AppendRecordList::Layout l =
            AppendRecordList::layout(parent, 400, inFull, [&](int i) { return c.heights.at(i); });
        // The flag reads against its name: isAppendCollapsed is true when the list is shown in
        // full and false when it is limited.
        EXPECT_EQ(l.isAppendCollapsed, c.inFull);
        EXPECT_EQ(l.cards.size(), c.cards);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.needCollapseAppend, !c.button.isEmpty());
        // Without a button its rectangle must be empty too, or a press could land on something
        // that isn't painted. The fade and hit checks below need a button, so these cases end
        // here.
        if (c.button.isEmpty()) {
            EXPECT_TRUE(l.button.isEmpty());
            continue;
        }
        EXPECT_EQ(l.buttonText(), c.button);
        // The button sits at the list's foot, inside its fade.
        EXPECT_TRUE(l.fade.contains(l.button));
        // QRect::bottom() is the last row inside the rectangle, hence the 1 less: a list 250 high
        // has its fade end at 249.
        EXPECT_EQ(l.fade.bottom(), l.height - 1);
        // In full, the fade is just the button's line and its 8 px, below the cards. Limited, it
        // reaches kFadeHeight above the button's line and so lies over the cards that are cut off
        // at 250.
        EXPECT_EQ(l.fade.top(), c.inFull ? l.height - line - 8 : 250 - line - AppendRecordList::kFadeHeight);
        // Hit testing takes points relative to the list's own top left corner, so the layout's
        // rectangles can be used as they are.
        EXPECT_EQ(AppendRecordList::hitTest(l, l.button.center()).part, AppendRecordList::Hit::Part::button);
        EXPECT_EQ(AppendRecordList::hitTest(l, l.fade.topLeft()).part, AppendRecordList::Hit::Part::none)
            << "the fade keeps presses from the cards under it";
    }
}

// The badges of a record's header line: "待同步" until the server has it,
// a failed send included, "上传失败" instead for a failed video only.
TEST(AppendRecordListLayoutTest, ARecordsHeaderShowsItsSyncStateAndItsButtonsOnlyUnderThePointer) {
    using U = UploadStatusType;
    struct Case {
        const char* type;
        U state;
        bool hovered;
        bool editable;
        QList<Kind> kinds;
    };
    // A failed upload keeps the waiting badge on a text and swaps it for uploadFail on
    // "textAndVideo", which counts as a video here. Once uploaded there is no badge, and the
    // pointer brings the buttons in the order edit, copy, remove. A record that may not be edited
    // loses only the first of them.
    const QList<Case> cases{
        {"text", U::notUpload, false, true, {Kind::waiting}},
        {"text", U::uploading, false, true, {Kind::waiting}},
        {"text", U::uploadFail, false, true, {Kind::waiting}},
        {"textAndVideo", U::uploadFail, false, true, {Kind::uploadFail}},
        {"video", U::uploadSuccess, true, true, {Kind::edit, Kind::copy, Kind::remove}},
        {"file", U::uploadSuccess, true, false, {Kind::copy, Kind::remove}},
    };
    for (const Case& c : cases) {
        // Three cases share the type "text", so the state's number is added to tell them apart in
        // a failure message.
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(int(c.state)));
        ContentBean record = bean(QStringLiteral("r"), QString::fromLatin1(c.type));
        record.isUploadSuccess = c.state;
        const NoteHeader h = AppendRecordCard::header(record, 500, c.hovered, c.editable);
        QList<Kind> kinds;
        for (const HeaderItem& item : h.items) kinds << item.kind;
        EXPECT_EQ(kinds, c.kinds);
        // An item can be in the header and still not be shown, and the comparison of kinds would
        // not notice that.
        for (const HeaderItem& item : h.items) EXPECT_TRUE(item.shown);
    }
    const ContentBean record = bean(QStringLiteral("r"));
    // The two widths are the sides of the limit: at 379 the copy button has a tooltip, at 380 it
    // has none. The size is asserted first because at(1), the copy button, relies on all three
    // being there.
    for (const int width : {379, 380}) {
        const NoteHeader h = AppendRecordCard::header(record, width, true, true);
        ASSERT_EQ(h.items.size(), 3);
        EXPECT_EQ(h.items.at(1).toolTip(), width == 379 ? QStringLiteral("复制") : QString()) << width;
    }
}

// Stands in for the dialog service and opens nothing. Each call leaves one line in the log,
// "new:note" or "edit:note/record", which a test compares with the ids it expects.
class FakeDialog : public AppendRecordDialog {
public:
    explicit FakeDialog(QStringList& log) : m_log(log) {}
    void showAppendRecordDialog(QWidget*, const ContentBean& note) override { m_log << "new:" + note.uniqueId; }
    void showAppendRecordEditDialog(QWidget*, const ContentBean& note, const ContentBean& record) override {
        m_log << "edit:" + note.uniqueId + "/" + record.uniqueId;
    }

private:
    // Held by reference, so the list must outlive the fake; the fixture passes its own dialogs.
    QStringList& m_log;
};

// Runs the record cards inside a real notes list. Tests put records on a listed note, show the
// list, then ask the delegate and AppendRecordTiles where things stand and send mouse events
// there. Everything that goes through list needs show() first.
class AppendRecordListTest : public test::NotesListTest {
protected:
    // The fake dialog is registered before any list is shown, so a click on the edit button
    // reaches it and not a real dialog. Notes 1 and 2 are stored first and then read into the page
    // by the refresh.
    void SetUp() override {
        NotesListTest::SetUp();
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& t) { toasts << t; });
        ServiceRegistry::put<AppendRecordDialog>(std::make_unique<FakeDialog>(dialogs));
        storeNotes(1, 2);
        page->refreshPage();
    }
    // The window goes first, with settle() to finish what its closing left pending, while the page
    // and services of the base fixture still stand. The toast presenter captures this and must be
    // cleared before the fixture is gone.
    void TearDown() override {
        window.reset();
        settle();
        ToastUtil::setPresenter({});
        NotesListTest::TearDown();
    }
    void show(int width = 700, int height = 900) {
        list = showListIn(window, width, height);
        list->scrollToNewest();
        settle();
    }
    // Gives the listed note n these records, as a reload would.
    void giveRecords(int n, const QList<ContentBean>& records) {
        // The callback answers false for other notes and leaves them as they are; true reports
        // that this one was changed.
        page->changeListedNotes([&](ContentBean& note) {
            if (note.uniqueId != key(n)) return false;
            note.appendRecords = records;
            return true;
        });
        settle();
    }
    // Record numbers start at 100, clear of the stored notes 1 and 2, so that keys don't clash. An
    // empty text gives each record its own, "record 0", "record 1" and so on.
    static QList<ContentBean> records(int count, const QString& text = {}, int first = 100) {
        QList<ContentBean> out;
        for (int i = 0; i < count; ++i) out << note(first + i, text.isEmpty() ? QString("record %1").arg(i) : text);
        return out;
    }
    QModelIndex indexOf(int n) const { return list->noteModel()->index(list->noteModel()->rowOf(key(n))); }
    const ContentBean& listed(int n) const { return *list->noteModel()->noteAt(indexOf(n).row()); }
    // Built from the row's visual rectangle, so the result is in viewport coordinates and moves
    // with scrolling. Ask again after anything that scrolls or resizes a row.
    QRect recordsRect(int n) const { return list->noteDelegate()->geometry(indexOf(n), list->visualRect(indexOf(n))).appendRecords; }
    // The layout's rectangles are relative to the records' area; add recordsRect(n).topLeft()
    // before using them for the mouse. The result is a copy of the moment and has to be fetched
    // again after a tap on the button.
    AppendRecordList::Layout layoutOf(int n) const {
        return AppendRecordTiles::instance().layoutOf(listed(n), recordsRect(n).width(), list->noteDelegate()->tiles());
    }
    // Where a record card's header item stands (viewport coordinates), its card under the pointer.
    QPoint itemOf(int n, int card, Kind kind) const {
        // The card is laid out as hovered, so its buttons are found wherever the pointer really
        // is. Item rectangles are relative to the header, hence headerOrigin. The card number
        // counts laid-out cards, not records, so those in the recycle bin are skipped.
        const AppendRecordList::Layout l = layoutOf(n);
        const AppendRecordCard::Geometry g = AppendRecordTiles::instance().cardOf(
            listed(n), l.cards.at(card), recordsRect(n).topLeft(), recordsRect(n).width(), true,
            list->noteDelegate()->tiles());
        for (const HeaderItem& item : g.header.items)
            if (item.kind == kind && item.shown) return item.rect.center() + g.headerOrigin;
        // Stands for "no such item, or not shown". It lies outside the viewport, so a test can
        // compare against it without mistaking it for a real place.
        return {-1, -1};
    }
    QPoint cardCentre(int n, int card) const { return layoutOf(n).cards.at(card).rect.center() + recordsRect(n).topLeft(); }
    void mouse(QEvent::Type type, QPoint at) {
        // Qt wants the button that caused the event and the buttons still held. A press has left
        // in both, a release has left as the cause and none held, and a move has neither, which
        // makes it a hover and not a drag.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseMove ? Qt::NoButton : buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    void click(QPoint at) {
        // The move comes first because a card's buttons are there only while it is under the
        // pointer; a press alone would find none.
        mouse(QEvent::MouseMove, at);
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        settle();
    }

    QStringList toasts;
    QStringList dialogs;
    std::unique_ptr<QWidget> window;
    // Null until show() has run.
    ContentList* list = nullptr;
};

// Five records start in full with "  收起追记"; a tap limits the list to
// 250 px and its row shrinks, a second tap brings the whole list back.
TEST_F(AppendRecordListTest, TheButtonLimitsAndUnfoldsTheListAndTheRowFollows) {
    giveRecords(1, records(5, "一条比较长的追记，占据一行文字"));
    show();
    ASSERT_FALSE(recordsRect(1).isEmpty());
    AppendRecordList::Layout l = layoutOf(1);
    ASSERT_TRUE(l.isAppendCollapsed);
    // These two guard the test's premise: the list starts in full and is tall enough to have a
    // button to tap.
    ASSERT_TRUE(l.needCollapseAppend) << "five cards are taller than 250 here";
    EXPECT_EQ(l.buttonText(), AppendRecordList::kShowLess);
    EXPECT_EQ(recordsRect(1).height(), l.height);
    const int fullRow = list->visualRect(indexOf(1)).height();
    const int fullList = l.height;

    click(recordsRect(1).topLeft() + l.button.center());
    l = layoutOf(1);
    EXPECT_FALSE(l.isAppendCollapsed);
    EXPECT_EQ(l.buttonText(), AppendRecordList::kShowAll);
    EXPECT_EQ(l.cards.size(), AppendRecordList::kLimitedCards);
    EXPECT_EQ(recordsRect(1).height(), AppendRecordList::kLimitHeight);
    // The row must lose exactly what the list lost. If the full list were 330 high, the row would
    // shrink by 330 - 250 = 80.
    EXPECT_EQ(list->visualRect(indexOf(1)).height(), fullRow - (fullList - AppendRecordList::kLimitHeight));

    click(recordsRect(1).topLeft() + l.button.center());
    EXPECT_TRUE(layoutOf(1).isAppendCollapsed);
    EXPECT_EQ(list->visualRect(indexOf(1)).height(), fullRow);

    // A list built anew starts again from its record count.
    click(recordsRect(1).topLeft() + layoutOf(1).button.center());
    // Makes sure the list is limited before the reload, or the check for a full list afterwards
    // would prove nothing.
    ASSERT_FALSE(layoutOf(1).isAppendCollapsed);
    page->refreshPage();
    // The records were put only on the listed note, so they are given again after the reload.
    giveRecords(1, records(5, "一条比较长的追记，占据一行文字"));
    settle();
    EXPECT_TRUE(layoutOf(1).isAppendCollapsed);
    EXPECT_EQ(list->visualRect(indexOf(1)).height(), fullRow);
}

// Under the pointer a record card offers 编辑 (when the record may be
// edited), 复制 and 删除; each does its part. A record in the recycle bin
// takes no room.
TEST_F(AppendRecordListTest, ARecordCardOffersItsButtonsUnderThePointer) {
    QList<ContentBean> given = records(3);
    given[1].type = QStringLiteral("file");  // no editing of a file
    // Status 2 puts the record in the recycle bin. It is the last of the three, so card numbers 0
    // and 1 still match given[0] and given[1].
    given[2].status = 2;
    giveRecords(1, given);
    show();
    ASSERT_EQ(layoutOf(1).cards.size(), 2);

    mouse(QEvent::MouseMove, cardCentre(1, 0));
    settle();
    EXPECT_EQ(AppendRecordTiles::instance().hoveredRecord(), given[0].uniqueId);
    // Cleared so that text left by an earlier test can't pass for a copy.
    QGuiApplication::clipboard()->clear();
    click(itemOf(1, 0, Kind::copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("record 0"));
    click(itemOf(1, 0, Kind::edit));
    EXPECT_EQ(dialogs, QStringList{"edit:" + key(1) + "/" + given[0].uniqueId});
    // Offline is set only now, so that the removal is refused with a toast and all three records
    // stay for the checks below.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    click(itemOf(1, 0, Kind::remove));
    EXPECT_TRUE(toasts.contains(AppendRecordActions::kOffline));
    EXPECT_EQ(listed(1).appendRecords.size(), 3) << "offline nothing changes";

    mouse(QEvent::MouseMove, cardCentre(1, 1));
    settle();
    EXPECT_EQ(AppendRecordTiles::instance().hoveredRecord(), given[1].uniqueId);
    EXPECT_EQ(itemOf(1, 1, Kind::edit), QPoint(-1, -1));
    EXPECT_NE(itemOf(1, 1, Kind::copy), QPoint(-1, -1));

    // Off the list, no card is under the pointer.
    mouse(QEvent::MouseMove, recordsRect(1).topLeft() - QPoint(0, 10));
    settle();
    EXPECT_TRUE(AppendRecordTiles::instance().hoveredRecord().isEmpty());
}

// Where a record's header is narrower than 380 its buttons are icons whose
// labels show as tooltips.
TEST_F(AppendRecordListTest, ANarrowRecordHeaderHintsItsButtonsLabels) {
    giveRecords(1, records(1));
    // Row, card and record paddings around a record header of 379 px.
    show(379 + 2 * (CustomCard::kSideMargin + CustomCard::kPadX + AppendRecordCard::kPadX));
    const QPoint copy = itemOf(1, 0, Kind::copy);
    ASSERT_NE(copy, QPoint(-1, -1));
    mouse(QEvent::MouseMove, copy);
    // The tooltip event is sent by hand, which spares the test the wait for Qt's hover delay.
    QHelpEvent help(QEvent::ToolTip, copy, list->viewport()->mapToGlobal(copy));
    QCoreApplication::sendEvent(list->viewport(), &help);
    settle();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("复制"));
    // The tooltip belongs to the whole application and would otherwise still be up for the next
    // test.
    QToolTip::hideText();
}

// With PARVOK_SCREENSHOT_DIR set: a card with its follow-up records, the
// pointer over one of them, and a card whose long list is limited.
TEST_F(AppendRecordListTest, ScreenshotOfCardsWithTheirFollowUpRecords) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    // Numbered from 200, since the five records for the other note take 100 to 104.
    QList<ContentBean> three = records(3, {}, 200);
    three[0].content.first().insert = QStringLiteral("先记下会议的结论，下周再补充细节\n");
    // No line break here: the tag and the closing "\n" are appended as items of their own, so the
    // tag stays on the same line.
    three[1].content.first().insert = QStringLiteral("补充：预算需要再确认一次 ");
    ContentItem tagged;
    tagged.insert = QStringLiteral("#工作");
    tagged.attributes = Attributes::ofType(ElementType::tag);
    ContentItem end;
    end.insert = QStringLiteral("\n");
    three[1].content << tagged << end;
    three[2].content.first().insert = QStringLiteral("还没有同步到服务器的追记\n");
    three[2].isUploadSuccess = UploadStatusType::notUpload;
    for (int i = 0; i < 3; ++i) three[i].createTime = 1'765'800'000 + i * 3'600;
    giveRecords(2, three);
    QList<ContentBean> many = records(5, "一条比较长的追记，占据一行文字");
    for (int i = 0; i < 5; ++i) many[i].createTime = 1'765'700'000 + i * 600;
    giveRecords(1, many);
    page->changeListedNotes([&](ContentBean& n) {
        n.content.first().insert = n.uniqueId == key(2) ? QStringLiteral("周三的项目会议\n") : QStringLiteral("读书笔记\n");
        n.createTime = 1'765'600'000;
        return true;
    });
    show(720, 1000);
    // Five records start in full, so one tap limits the list. The row's height changes with it,
    // which is why the list is scrolled again before the pointer is placed.
    click(recordsRect(1).topLeft() + layoutOf(1).button.center());
    list->scrollToNewest();
    settle();
    mouse(QEvent::MouseMove, cardCentre(2, 1));
    settle();
    list->grab().save(QDir(dir).filePath(QStringLiteral("append-record-list.png")));
}

}  // namespace
