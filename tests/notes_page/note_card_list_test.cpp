/*
 * Drives a list of note cards with synthetic clicks, hovers and tooltip events, and checks what
 * comes out as dispatched operations, menus, viewer pages, toasts and painted pixels. A test
 * usually stores notes, refreshes the page and calls show(), which builds a window around a new
 * list; it then derives its click points from the delegate's geometry. Recorders stand in for the
 * card actions, so an assertion compares the note key, the operation key and the copy type. Time
 * between presses is what a test adds to the fixture's clock. The text-selected flag and the hover
 * copy type are globals, so they are reset around each test.
 */
#include "notes_list_fixture.h"

#include "note_test_data.h"

#include "../notes_views/card_expectations.h"

#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/card/card_actions.h"
#include "widget/dialog/file_select_helper.h"
#include "connectivity/connectivity_manager.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/card/show_note_info.h"
#include "utils/event_bus.h"
#include "media/image_store.h"
#include "utils/path_helper.h"
#include "point/send_point_manager.h"
#include "utils/toast_util.h"
#include "widget/build_text/build_text.h"
#include "widget/common/show_base_page.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/menu/drop_menu_widget.h"
#include "widget/overlay_host.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using Kind = HeaderItem::Kind;
using test::Dispatched;

// Entries of other types and pages that are hidden are left out, so an empty result means no page
// is on screen, not that the host has no entries.
QList<ShowBasePage*> framesOf(OverlayHost* host) {
    QList<ShowBasePage*> out;
    for (QWidget* e : host->entries())
        if (auto* page = qobject_cast<ShowBasePage*>(e); page && page->isVisible()) out.append(page);
    return out;
}

// Builds the window on demand and turns note numbers into keys, rows and viewport points. The
// helpers that read list need show() to have run first.
class NoteCardListTest : public test::NotesListTest {
protected:
    // The base set-up runs first, then usage reports and toasts are diverted into lists that the
    // tests can compare.
    void SetUp() override {
        NotesListTest::SetUp();
        // Both hooks are installed statically and capture this fixture, so TearDown has to take
        // them out before the fixture is gone.
        SendPointManager::setHttpGet([this](const QString& path) { usage << path; });
        // Completes at once with an empty answer, so code that waits for the toast to end is not
        // left hanging.
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
            toasts << text;
            if (done) done(QString());
        });
        // These globals decide which menu a right click builds; a value left by an earlier test
        // would change the result of the next one.
        isTextSelected = false;
        hoverCopyType = std::nullopt;
    }
    // The window goes first and pending events are run while the recorders are still installed, so
    // a report or toast raised during closing still lands in this fixture.
    void TearDown() override {
        window.reset();
        settle();
        SendPointManager::setHttpGet(nullptr);
        ToastExt::setPresenter({});
        isTextSelected = false;
        hoverCopyType = std::nullopt;
        NotesListTest::TearDown();
    }
    // Replaces an earlier window, so it can be called repeatedly in one test, for instance once
    // per width. The final settle() lets the layout run; until then the row rectangles the helpers
    // read would not match the requested size.
    ContentList& show(int width = 600, int height = 700) {
        window = std::make_unique<QWidget>();
        host = OverlayHost::attach(window.get());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        list = new ContentList(page, listVm, {}, window.get());
        column->addWidget(list);
        // Installs the recording actions on each call. A test that wants other actions must
        // therefore set them after show(), not before.
        list->setCardActions(test::expectedActions(&dispatched));
        window->resize(width, height);
        window->show();
        settle();
        return *list;
    }
    // Goes through the note's key, so a test need not know in which order the model lists its
    // rows.
    QModelIndex indexOf(int n) const { return list->noteModel()->index(list->noteModel()->rowOf(key(n))); }
    // Computed anew at each call, because a row's rectangle changes when the list scrolls, is
    // resized or a card is expanded.
    CustomCard::Geometry geometryOf(int n) const {
        const QModelIndex index = indexOf(n);
        return list->noteDelegate()->geometry(index, list->visualRect(index));
    }
    // Its rectangles are relative to the header line, which is why the point helpers add the
    // header's top left corner to reach viewport coordinates.
    NoteHeader headerOf(int n) const { return list->noteDelegate()->header(indexOf(n), geometryOf(n)); }
    // The centre of a header item, in viewport coordinates.
    QPoint itemAt(int n, Kind kind) const {
        // find() points into the header, which must outlive the read.
        const NoteHeader header = headerOf(n);
        const HeaderItem* item = header.find(kind);
        // A missing item yields (-1, -1), a point outside the viewport, so a click there hits no
        // card. Tests that depend on an item check for it separately.
        return item ? item->rect.center() + geometryOf(n).header.topLeft() : QPoint(-1, -1);
    }
    // A point of the card that lies on nothing tappable: its time.
    QPoint quietPoint(int n) const { return headerOf(n).timeRect.center() + geometryOf(n).header.topLeft(); }
    // On release the button is no longer held, so the set of pressed buttons is empty, while the
    // event still names the button that caused it. The event is delivered directly and
    // synchronously to the viewport.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    // Sends a plain press and release, with no double-click event from Qt, so two calls become a
    // double click just through the list's own timing of presses. The call itself does not move
    // the fixture's clock.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, at, button);
        mouse(QEvent::MouseButtonRelease, at, button);
        settle();
    }
    // Needs an open menu: the pointer is used unchecked, so callers assert first that
    // contextMenu() is not null.
    QStringList menuLabels() const {
        QStringList out;
        for (QAction* a : list->contextMenu()->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
    // trigger() runs the action without closing the menu, so the menu is hidden by hand
    // afterwards, in the order choice first, close second. A label that no entry carries simply
    // closes the menu.
    void choose(const QString& label) {
        for (QAction* a : list->contextMenu()->actions())
            if (a->text() == label) a->trigger();
        list->contextMenu()->hide();
        settle();
    }
    // Replaces listed notes by key, as a push would.
    void replaceListed(const QHash<QString, ContentBean>& notes) {
        // The callback returns true for a note it has replaced and false for one it leaves alone,
        // so notes missing from the map stay as they were.
        page->changeListedNotes([&](ContentBean& n) {
            const auto it = notes.find(n.uniqueId);
            if (it == notes.end()) return false;
            n = *it;
            return true;
        });
        settle();
    }

    // Owns the widget tree; resetting it is how a test closes the list.
    std::unique_ptr<QWidget> window;
    OverlayHost* host = nullptr;
    // A child of the window, so it is gone after window.reset() and must not be used until the
    // next show().
    ContentList* list = nullptr;
    // Filled through the pointer handed to expectedActions(); tests clear it between steps so that
    // an equality check covers one step.
    QList<Dispatched> dispatched;
    QStringList usage;
    QStringList toasts;
};

// Two presses 250 ms apart start the in-place edit, 350 ms apart they do
// not; a third press begins a new pair.
TEST_F(NoteCardListTest, TwoPressesWithin300msStartAnEdit) {
    storeNotes(1, 3);
    page->refreshPage();
    show();
    // The limit is exclusive: a gap of 299 ms still makes a pair, 300 ms does not.
    const struct {
        int gapMs;
        bool edits;
    } cases[] = {{250, true}, {299, true}, {300, false}, {350, false}};
    for (const auto& c : cases) {
        dispatched.clear();
        click(quietPoint(2));
        clock.clock.advance(c.gapMs);
        click(quietPoint(2));
        EXPECT_EQ(dispatched.size(), c.edits ? 1 : 0) << c.gapMs;
        if (c.edits) {
            EXPECT_EQ(dispatched.first(), (Dispatched{key(2), QStringLiteral("edit"), std::nullopt}));
        }
        // Moves far beyond the 300 ms window, so the last press of one case cannot pair with the
        // first press of the next.
        clock.clock.advance(1000);
    }
    dispatched.clear();
    // Presses fall at 0, 100 and 200 ms. The first two form a pair and dispatch one edit; the
    // third would give a second edit if it paired with the press before it.
    for (int i = 0; i < 3; ++i) {
        click(quietPoint(2));
        clock.clock.advance(100);
    }
    EXPECT_EQ(dispatched.size(), 1) << "the third press begins a new pair";
    // The clock stands 100 ms after the third press, so this fourth one completes the pair which
    // that press began, and the total becomes two.
    click(quietPoint(2));
    EXPECT_EQ(dispatched.size(), 2);
    // A press on another card in between starts that card's pair.
    clock.clock.advance(1000);
    dispatched.clear();
    // No time passes between these two presses, so the change of card is the one thing that can
    // keep them from being a pair.
    click(quietPoint(2));
    click(quietPoint(3));
    EXPECT_TRUE(dispatched.isEmpty());
    // A header button takes its press for itself.
    clock.clock.advance(1000);
    // Favor is dispatched at once. If its press also counted towards a pair, the quiet press at
    // the same clock time would add an edit as a second entry.
    click(itemAt(2, Kind::favor));
    click(quietPoint(2));
    EXPECT_EQ(dispatched, (QList<Dispatched>{{key(2), QStringLiteral("favor"), std::nullopt}}));
}

TEST_F(NoteCardListTest, OnlyEditableNotesAnswerADoubleClick) {
    page->createVoiceNode(note(1, {}, QStringLiteral("voice")));
    show();
    // Both presses share one clock time and so would be a pair by timing; the empty record shows
    // that the note itself held the edit back.
    click(quietPoint(1));
    click(quietPoint(1));
    EXPECT_TRUE(dispatched.isEmpty()) << "a voice note without transcript cannot be edited";
}

// A right click opens the card's menu (no share entry); the chosen key
// goes out with the copy type noted when the menu opened, and the close is
// announced for the card's text.
TEST_F(NoteCardListTest, ARightClickOpensTheCardsMenuAndSendsTheChosenKey) {
    storeNotes(1, 2);
    page->refreshPage();
    show();
    int closes = 0;
    QObject owner;
    // The event name starts with the note's key, so the counter sees closes of note 2's menu and
    // of no other card's.
    eventBus().on(key(2) + QStringLiteral("_contextualMenuArea"), &owner, [&](const QVariant&) { ++closes; });
    // A copy, so the expected rows are worked out from the note as it was before the menu opened.
    const ContentBean listed = *list->noteModel()->noteAt(indexOf(2).row());

    click(quietPoint(2), Qt::RightButton);
    ASSERT_NE(list->contextMenu(), nullptr);
    // Passing nullptr gives the action table without a recorder; it is used here just to work out
    // the rows expected for this note.
    const QList<OperateItem> rows = test::expectedActions(nullptr).contextMenuItems(listed);
    EXPECT_EQ(menuLabels(), test::labelsOf(rows));
    EXPECT_FALSE(menuLabels().contains(QStringLiteral("分享")));
    hoverCopyType = CopyType::text;  // changed while the menu is open: the noted one counts
    // Set so that the check after the choice can show that closing the menu clears it.
    isTextSelected = true;
    // Cleared after the menu has opened, so the count below covers what the choice and the close
    // report and nothing earlier.
    usage.clear();
    choose(QStringLiteral("编辑"));
    EXPECT_EQ(dispatched, (QList<Dispatched>{{key(2), QStringLiteral("edit"), std::nullopt}}));
    EXPECT_EQ(usage.size(), 1) << "an edit from the menu reports its usage event";
    EXPECT_EQ(closes, 1);
    // Closing the menu resets both globals, including the copy type that was changed while it was
    // open.
    EXPECT_FALSE(isTextSelected);
    EXPECT_EQ(hoverCopyType, std::nullopt);

    // With text selected under the pointer, the menu is "复制" alone.
    dispatched.clear();
    // Has to be set again, since the close of the first menu cleared both values. The right click
    // reads them when it builds the menu.
    isTextSelected = true;
    hoverCopyType = CopyType::text;
    click(quietPoint(2), Qt::RightButton);
    ASSERT_NE(list->contextMenu(), nullptr);
    EXPECT_EQ(menuLabels(), QStringList{QStringLiteral("复制")});
    choose(QStringLiteral("复制"));
    EXPECT_EQ(dispatched, (QList<Dispatched>{{key(2), QStringLiteral("copy"), CopyType::text}}));
    // The counter is not reset between the two menus, so two means one announcement per close.
    EXPECT_EQ(closes, 2);

    // A left click opens nothing.
    dispatched.clear();
    // Keeps the left press outside the 300 ms window of earlier presses, so it is tested as a
    // single click.
    clock.clock.advance(1000);
    click(quietPoint(2));
    settle();
    EXPECT_EQ(list->contextMenu(), nullptr);
}

// Over an image of the grid the pointer takes the image: a right click
// prepares it for a copy and the menu offers "另存为" before its last entry.
TEST_F(NoteCardListTest, ARightClickOnAnImagePreparesItAndOffersSaveAs) {
    storeNotes(1, 1);
    page->refreshPage();
    show();
    // A changed copy is put back under the same key, turning the stored text note into one with a
    // two-picture grid.
    ContentBean grid = *list->noteModel()->noteAt(0);
    grid.type = QStringLiteral("textAndImage");
    Media a, b;
    a.id = QStringLiteral("f1");
    a.path = QStringLiteral("/img/a.png");
    b.id = QStringLiteral("f2");
    b.path = QStringLiteral("/img/b.png");
    grid.attachment = {a, b};
    replaceListed({{grid.uniqueId, grid}});
    QList<std::pair<QString, QString>> prepared;
    // Starts from the recording actions, so menu choices still land in dispatched, and swaps in a
    // recorder for the image preparation alone.
    CardActions actions = test::expectedActions(&dispatched);
    actions.imageCopy = [&](const QString& path, const QString& fileId) { prepared.append({path, fileId}); };
    list->setCardActions(actions);
    const QRect tile = geometryOf(1).tile;
    // Without a picture area the point below would land on some other part of the card, so the
    // test stops here if it is empty.
    ASSERT_FALSE(tile.isEmpty());
    // The x offset is 100 + 8 + 50 = 158 px: past the first 100 px tile and the 8 px gap, then to
    // the middle of the second tile. That is why the second attachment, f2, is expected.
    const QPoint second = tile.topLeft() + QPoint(100 + 8 + 50, 50);
    // The move comes before the right click because hovering is what sets the copy type that the
    // menu carries along.
    QTest::mouseMove(list->viewport(), second);
    settle();
    EXPECT_EQ(hoverCopyType, CopyType::image);
    click(second, Qt::RightButton);
    EXPECT_EQ(prepared, (QList<std::pair<QString, QString>>{{QStringLiteral("/img/b.png"), QStringLiteral("f2")}}));
    ASSERT_NE(list->contextMenu(), nullptr);
    QStringList expected = test::labelsOf(test::expectedActions(nullptr).contextMenuItems(grid));
    // Inserting at size - 1 puts the label before the last one: with five labels it takes index 4
    // and the former last moves to index 5.
    expected.insert(expected.size() - 1, QStringLiteral("另存为"));
    EXPECT_EQ(menuLabels(), expected);
    choose(QStringLiteral("另存为"));
    EXPECT_EQ(dispatched, (QList<Dispatched>{{key(1), QStringLiteral("downOther"), CopyType::image}}));
    QTest::mouseMove(list->viewport(), quietPoint(1));
    settle();
    EXPECT_EQ(hoverCopyType, std::nullopt) << "off the image, nothing to copy but text";
}

// Under the pointer the card's text is drawn once, by the selectable view
// laid over it: the text's pixels are those of the resting card, and only
// the span marked bold is drawn at weight 700.
TEST_F(NoteCardListTest, AHoveredCardDrawsItsTextOnceAndOnlyBoldSpansBold) {
    ContentBean n = note(1);
    // Three runs of one paragraph, with the newline at the end of the last run. The bold one sits
    // between plain ones, so a weight that spread in either direction would show up.
    ContentItem plain, bold, tail;
    plain.insert = QStringLiteral("普通的文字 plain words ");
    bold.insert = QStringLiteral("加粗 bold");
    bold.attributes.bold = true;
    tail.insert = QStringLiteral(" 再普通\n");
    n.content = {plain, bold, tail};
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
    page->refreshPage();
    show();
    const QRect text = geometryOf(1).text;
    ASSERT_FALSE(text.isEmpty());
    QTest::mouseMove(list->viewport(), quietPoint(1) + QPoint(0, 200));  // off every card
    settle();
    // The same rectangle is grabbed in both states, so pixels can be compared by position.
    // Grabbing the viewport also renders its child widgets, which brings the live view into the
    // second picture.
    const QImage resting = list->viewport()->grab(text).toImage();
    QTest::mouseMove(list->viewport(), text.center());
    settle();
    QWidget* live = list->viewport()->findChild<QWidget*>(QStringLiteral("liveNoteBody"));
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->isVisible());
    const QImage hovered = list->viewport()->grab(text).toImage();
    // The loop below runs over the size of one image and reads both, so the sizes must agree
    // first.
    ASSERT_EQ(hovered.size(), resting.size());
    // The comparison has no tolerance. Antialiased text painted twice gets heavier edges, so even
    // a perfectly aligned second drawing would change pixels.
    int differing = 0;
    for (int y = 0; y < hovered.height(); ++y)
        for (int x = 0; x < hovered.width(); ++x)
            if (hovered.pixel(x, y) != resting.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the text is drawn twice under the pointer";

    auto* edit = live->findChild<QTextEdit*>();
    ASSERT_NE(edit, nullptr);
    QStringList heavy;
    // A fragment is a run of characters with a single format, so walking the fragments of each
    // block visits the text weight by weight.
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold) heavy << it.fragment().text();
    // The pieces are joined before the comparison, so it does not matter into how many fragments
    // the bold span is cut.
    EXPECT_EQ(heavy.join(QString()), QStringLiteral("加粗 bold"));
}

TEST_F(NoteCardListTest, ARightClickOnANoteEditedInPlaceOpensNothing) {
    page->createVoiceNode(note(1, {}, QStringLiteral("voice")));
    show();
    // Both fields are set in one change, so the list does not see the note flagged as edited
    // without also seeing its status.
    page->changeListedNotes([](ContentBean& n) {
        n.isEditing = true;
        n.status = 2;  // in the recycle bin: never the editor
        return true;
    });
    settle();
    ASSERT_EQ(list->editorRow(), nullptr) << "a voice note in the recycle bin stays a card while flagged as edited";
    EXPECT_TRUE(headerOf(1).empty);
    // The header is empty in this state and offers no item to aim at, so the click goes to the
    // middle of the card.
    click(geometryOf(1).card.center(), Qt::RightButton);
    EXPECT_EQ(list->contextMenu(), nullptr);
}

// The header buttons are hit where they are painted: at 448 px of header
// line an icon answers the pointer with its label as tooltip, at 449 px
// the labels are painted and no tooltip shows.
TEST_F(NoteCardListTest, HeaderButtonsAreHitWhereTheyArePaintedAndHintAt448Px) {
    storeNotes(1, 2);
    page->refreshPage();
    // The two widths lie on either side of the switch between icons and labels, one pixel apart.
    for (const int headerWidth : {448, 449}) {
        SCOPED_TRACE(headerWidth);
        // The window is wider than the header line by the side margin and the inner padding, on
        // both sides. The assertion below confirms that the sum gives the intended header width.
        show(headerWidth + 2 * (CustomCard::kSideMargin + CustomCard::kPadX));
        ASSERT_EQ(geometryOf(2).header.width(), headerWidth);
        EXPECT_FALSE(list->grab().isNull());
        const QPoint favor = itemAt(2, Kind::favor);
        // A tooltip normally appears after the pointer has rested for a while; sending the help
        // event directly asks for it at once.
        QHelpEvent help(QEvent::ToolTip, favor, list->viewport()->mapToGlobal(favor));
        QCoreApplication::sendEvent(list->viewport(), &help);
        settle();
        if (headerWidth == 448) {
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), QStringLiteral("收藏"));
        } else {
            EXPECT_FALSE(QToolTip::isVisible() && !QToolTip::text().isEmpty());
        }
        // The tooltip belongs to the application, not to this window, so it is dismissed before
        // the next width is tried.
        QToolTip::hideText();
        dispatched.clear();
        // Two header clicks at the same clock time must give exactly their own two operations; an
        // edit in the list would mean they had been taken for a double click.
        click(favor);
        click(itemAt(2, Kind::todo));
        clock.clock.advance(1000);
        EXPECT_EQ(dispatched, (QList<Dispatched>{{key(2), QStringLiteral("favor"), std::nullopt},
                                                 {key(2), QStringLiteral("todo"), std::nullopt}}));
        window.reset();
        settle();
    }
}

// A text or picture note whose send failed has not reached the service: its
// card says "待同步", as one waiting to be sent does; a synced one says nothing.
TEST_F(NoteCardListTest, ACardWhoseUploadFailedSaysItWaitsForSync) {
    // The first three rows vary the note type with a failed upload, the fourth is a note not yet
    // sent, and the last is the counterexample that must have no badge.
    const struct {
        int n;
        const char* type;
        UploadStatusType state;
        bool waiting;
    } cases[] = {
        {1, "text", UploadStatusType::uploadFail, true},
        {2, "image", UploadStatusType::uploadFail, true},
        {3, "textAndImage", UploadStatusType::uploadFail, true},
        {4, "text", UploadStatusType::notUpload, true},
        {5, "text", UploadStatusType::uploadSuccess, false},
    };
    for (const auto& c : cases) {
        ContentBean n = note(c.n, QStringLiteral("笔记"), QString::fromLatin1(c.type));
        // The state is stored with the row and comes back through refreshPage(), so the check
        // covers loading as well as the header.
        n.isUploadSuccess = c.state;
        ASSERT_TRUE(DBManager::instance().insert(DbTables::noteList, n.toDBJson()));
    }
    page->refreshPage();
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const NoteHeader header = headerOf(c.n);
        const HeaderItem* badge = header.find(Kind::waiting);
        // Compares presence with the expected value in both directions, so a badge on the synced
        // note fails just as a missing one does.
        ASSERT_EQ(badge != nullptr, c.waiting);
        if (badge) {
            // Being in the header is not enough: an item also carries a shown flag, so that is
            // checked separately.
            EXPECT_TRUE(badge->shown);
            EXPECT_EQ(badge->label, QStringLiteral("待同步"));
        }
    }
}

// "上传失败" on a card sends its files again through the page's composer,
// with the list's own card actions (nothing injected).
TEST_F(NoteCardListTest, TheUploadFailedTapSendsTheNotesFilesAgainThroughTheComposer) {
    ContentBean video = note(1, QStringLiteral(" "), QStringLiteral("video"));
    // Drops the text content, which leaves the attached file as what the card has to show and
    // send.
    video.content = {};
    video.isUploadSuccess = UploadStatusType::uploadFail;
    Media file;
    file.id = file.path = root() + QStringLiteral("/clip.mp4");
    file.type = QStringLiteral("video");
    video.attachment = {file};
    ASSERT_TRUE(DBManager::instance().insert(DbTables::noteList, video.toDBJson()));
    page->refreshPage();
    show();
    // Comes after show(), which installs the recorders, and replaces them with the real actions
    // working on the list's view model.
    list->setCardActions(CardActions::defaults(listVm));
    // If the item were missing, itemAt() would give (-1, -1), and the click below would hit
    // nothing while the later state check still passed.
    ASSERT_NE(headerOf(1).find(Kind::uploadFail), nullptr);
    // Offline the composer leaves it to the replay: the note stays failed,
    // and so replayable, and the card keeps offering the retry.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    click(itemAt(1, Kind::uploadFail));
    // Looked up again after the click, so the check sees what the model holds now.
    const ContentBean* listed = list->noteModel()->noteAt(indexOf(1).row());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_NE(headerOf(1).find(Kind::uploadFail), nullptr);
}

// "..." opens the drop menu with the card's entries (share included) and
// the note's information last; a row's tap sends its key.
TEST_F(NoteCardListTest, TheMoreButtonOpensTheOperationMenuWithTheNoteInfoLast) {
    storeNotes(1, 2);
    page->refreshPage();
    show();
    const ContentBean listed = *list->noteModel()->noteAt(indexOf(2).row());
    // The same note run through the drop menu's table, which differs from the right-click table in
    // that it contains the share entry.
    const QList<OperateItem> rows = test::expectedActions(nullptr).dropMenuItems(listed);
    ASSERT_TRUE(test::labelsOf(rows).contains(QStringLiteral("分享")));
    click(itemAt(2, Kind::more));
    ASSERT_NE(list->dropMenu(), nullptr);
    EXPECT_TRUE(list->dropMenu()->isMenuOpen());
    PopupMenuRoute* route = list->dropMenu()->button()->openMenu();
    ASSERT_NE(route, nullptr);
    // The extra entry is the information block; the others match rows one to one, which lets the
    // test use the same index in both lists.
    ASSERT_EQ(route->entries().size(), rows.size() + 1);
    auto* info = qobject_cast<ExpandPopupMenuItem*>(route->entries().last());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->content()->objectName(), QStringLiteral("noteInfoBlock"));
    // Taps the second entry directly, without coordinates. The expected key is read from
    // rows.at(1), so the test does not depend on which operation stands there.
    qobject_cast<ExpandPopupMenuItem*>(route->entries().at(1))->handleTap();
    settle();
    EXPECT_EQ(dispatched, (QList<Dispatched>{{key(2), rows.at(1).value, std::nullopt}}));
    EXPECT_EQ(list->dropMenu(), nullptr) << "the menu's button goes with its menu";

    // A list closed under an open menu takes the menu with it.
    click(itemAt(2, Kind::more));
    ASSERT_NE(list->dropMenu(), nullptr);
    // Taken before the window goes, because list is no longer usable afterwards. QPointer turns
    // null when the route is destroyed, which is what the last check looks for.
    QPointer<PopupMenuRoute> open = list->dropMenu()->button()->openMenu();
    window.reset();
    settle();
    EXPECT_TRUE(open.isNull());
}

// "另存为" from a card's "..." asks for a folder in a modal dialog, whose own
// event loop sees the menu's close to its end. The menu still reports its
// close, so every card's "..." opens its menu afterwards.
TEST_F(NoteCardListTest, AfterSaveAsFromTheMoreMenuEveryCardsMoreButtonStillOpensItsMenu) {
    // Two file notes are prepared, so that one can be used for the save and the other can show
    // that its menu is not blocked either.
    db::Rows rows;
    for (int n = 1; n <= 2; ++n) {
        ContentBean file = note(n, QStringLiteral(" "), QStringLiteral("file"));
        file.content = {};
        Media m;
        m.id = QStringLiteral("f%1").arg(n);
        m.path = QStringLiteral("/files/report%1.pdf").arg(n);
        m.url = QStringLiteral("https://oss.test") + m.path;
        file.attachment = {m};
        rows.append(file.toDBJson());
    }
    ASSERT_TRUE(DBManager::instance().outsideSql(
        [&](db::Connection& c) { DBManager::instance().insertRows(c, DbTables::noteList, rows); }));
    page->refreshPage();
    show();
    // The recorders set by show() would swallow the operation; the default actions are needed for
    // the tap to reach the folder picker.
    list->setCardActions(CardActions::defaults(listVm));
    int asked = 0;
    // The second picker is the one that asks for a folder; the first slot is left empty. It
    // captures this test's locals by reference and is therefore taken out again at the end.
    FileSelectHelper::setPickers({{}, [&] {
        ++asked;
        // The folder dialog's loop runs until the menu has gone, then is cancelled.
        QPointer<PopupMenuRoute> menu = list->dropMenu() ? list->dropMenu()->button()->openMenu() : nullptr;
        // Waiting here runs events inside the tap's own call, as a modal dialog does, so the menu
        // finishes closing before the picker returns.
        EXPECT_TRUE(test::waitUntil([&] { return menu.isNull(); }));
        return QString();
    }});
    click(itemAt(2, Kind::more));
    ASSERT_NE(list->dropMenu(), nullptr);
    PopupMenuRoute* route = list->dropMenu()->button()->openMenu();
    ASSERT_NE(route, nullptr);
    ExpandPopupMenuItem* saveAs = nullptr;
    // The row is found by its label, since its position depends on the operations the note offers.
    // Entries of another type, and items without a label, are passed over.
    for (ExpandPopupMenuEntry* e : route->entries())
        if (auto* item = qobject_cast<ExpandPopupMenuItem*>(e); item && item->content()->findChild<QLabel*>() &&
                                                                   item->content()->findChild<QLabel*>()->text() == QStringLiteral("另存为"))
            saveAs = item;
    ASSERT_NE(saveAs, nullptr);
    // Uses a mouse click on the row instead of calling handleTap(), so the picker's loop is
    // entered from within the event delivery of that click.
    QTest::mouseClick(saveAs, Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, 1);
    // The list must have let go of the menu before the next round, or its old state could be
    // mistaken for a newly opened one.
    ASSERT_TRUE(test::waitUntil([&] { return list->dropMenu() == nullptr; }));

    // Covers both the other card and the one the save started from.
    for (const int n : {1, 2}) {
        click(itemAt(n, Kind::more));
        ASSERT_NE(list->dropMenu(), nullptr) << n;
        EXPECT_TRUE(list->dropMenu()->isMenuOpen());
        // Each menu is closed and waited for before the next click, so the next card's button is
        // pressed with no menu in the way.
        list->dropMenu()->button()->openMenu()->pop();
        ASSERT_TRUE(test::waitUntil([&] { return list->dropMenu() == nullptr; }));
    }
    FileSelectHelper::setPickers({});
}

// Clicking a quote in a card's text opens the quoted note in the viewer, or
// says that it is gone.
TEST_F(NoteCardListTest, AQuoteInACardOpensTheQuotedNote) {
    storeNotes(1, 1);
    ContentBean quoting = note(2);
    // Builds a quote as it is stored: the item's text is a compact JSON object whose inner object
    // carries the quoted note's key and a title, and the item is marked with the quote type.
    const auto quote = [](const QString& uniqueId) {
        ContentItem item;
        item.insert = QString::fromUtf8(QJsonDocument(QJsonObject{{"styled-embedQuote-mention",
                                                                   QJsonObject{{"unique_id", uniqueId}, {"title", "引用的笔记"}}}})
                                            .toJson(QJsonDocument::Compact));
        item.attributes = Attributes::ofType(ElementType::quote);
        return item;
    };
    ContentItem gap, end;
    gap.insert = QStringLiteral(" 以及 ");
    end.insert = QStringLiteral("\n");
    // Holds two quotes, one of the stored note 1 and one whose key matches no stored note.
    quoting.content = {quote(key(1)), gap, quote(QStringLiteral("gone")), end};
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, quoting.toDBJson()));
    page->refreshPage();
    show();
    // The clickable text belongs to the live view, which appears while the pointer is over the
    // card's text, so the hover has to come first.
    QTest::mouseMove(list->viewport(), geometryOf(2).text.center());
    settle();
    auto* live = qobject_cast<BuildText*>(list->liveView());
    ASSERT_NE(live, nullptr);
    // Finds the fragment that is marked as a quote and carries the given key, and clicks in its
    // middle. Returns false when there is none, so a missing quote fails the test instead of
    // passing as a click without effect.
    const auto clickQuote = [&](const QString& uniqueId) {
        QTextEdit* edit = live->textView();
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().intProperty(SpanProperty::kind) != int(SpanKind::quote) ||
                    f.charFormat().stringProperty(SpanProperty::payload) != uniqueId)
                    continue;
                QTextCursor cursor(edit->document());
                // Aims at the middle to stay clear of the neighbouring text: a fragment at
                // position 10 with length 6 gives position 13.
                cursor.setPosition(f.position() + f.length() / 2);
                QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, edit->cursorRect(cursor).center());
                settle();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(clickQuote(key(1)));
    const auto pages = framesOf(host);
    ASSERT_EQ(pages.size(), 1);
    auto* viewer = qobject_cast<ShowNoteInfo*>(pages.first()->content());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->note().uniqueId, key(1));
    // The viewer is closed first, so that an empty page list after the second click means that
    // click opened nothing.
    pages.first()->pop();
    settle();
    ASSERT_TRUE(clickQuote(QStringLiteral("gone")));
    EXPECT_TRUE(framesOf(host).isEmpty());
    // Compares the whole list, so it also shows that opening the existing note raised no toast.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("引用内容已删除，无法查看")});
}

// The card's text hands its check boxes and tags to the card operations.
TEST_F(NoteCardListTest, CheckBoxesAndTagsOfACardsTextReachTheCardOperations) {
    ContentBean listed = note(1);
    ContentItem line, mark, tag, end;
    line.insert = QStringLiteral("买牛奶");
    mark.insert = QStringLiteral("\n");
    // The check state sits on the newline that ends the line, not on the text item before it.
    mark.attributes.list = QStringLiteral("unchecked");
    tag.insert = QStringLiteral("#生活");
    tag.attributes = Attributes::ofType(ElementType::tag);
    end.insert = QStringLiteral("\n");
    listed.content = {line, mark, tag, end};
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, listed.toDBJson()));
    page->refreshPage();
    show();
    QList<std::pair<int, QString>> ticked;
    QStringList tags;
    CardActions actions = test::expectedActions(&dispatched);
    // Records the item index and the new value. For the box of the first line that is 0 and
    // "checked", the state it changes to, not the "unchecked" it had.
    actions.checkedChange = [&](int op, const QString& value, const ContentBean& n, QWidget*) {
        ticked.append({op, value});
        EXPECT_EQ(n.uniqueId, key(1));
    };
    actions.tagTap = [&](const QString& name) { tags << name; };
    list->setCardActions(actions);
    QTest::mouseMove(list->viewport(), geometryOf(1).text.center());
    settle();
    auto* live = qobject_cast<BuildText*>(list->liveView());
    ASSERT_NE(live, nullptr);
    // Clicks the first fragment of the given kind halfway between the caret positions at its two
    // ends. With carets at x = 20 and x = 36 that is x = 28, inside the span even if it is one
    // character long. This relies on the span lying on one line.
    const auto clickSpan = [&](SpanKind kind) {
        QTextEdit* edit = live->textView();
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().intProperty(SpanProperty::kind) != int(kind)) continue;
                QTextCursor cursor(edit->document());
                cursor.setPosition(f.position());
                const QRect left = edit->cursorRect(cursor);
                cursor.setPosition(f.position() + f.length());
                const QRect right = edit->cursorRect(cursor);
                QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint((left.x() + right.x()) / 2, left.center().y()));
                settle();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(clickSpan(SpanKind::checkbox));
    EXPECT_EQ(ticked, (QList<std::pair<int, QString>>{{0, QStringLiteral("checked")}})) << "the index of the line's first item";
    // Separates the two clicks by more than the 300 ms window, so the second one is not taken as
    // the end of a double click.
    clock.clock.advance(1000);
    ASSERT_TRUE(clickSpan(SpanKind::tag));
    // The tag is handed over without its leading "#".
    EXPECT_EQ(tags, QStringList{QStringLiteral("生活")});
}

// "展开" shows a long text whole: the row grows, the live view with it.
TEST_F(NoteCardListTest, ExpandingALongTextGrowsItsRow) {
    // Forty lines are far more than the collapsed card shows, so the toggle has to appear.
    storeNotes(1, 1, QStringLiteral("一行文字\n").repeated(40));
    page->refreshPage();
    show(600, 900);
    QTest::mouseMove(list->viewport(), geometryOf(1).text.center());
    settle();
    auto* live = qobject_cast<BuildText*>(list->liveView());
    ASSERT_NE(live, nullptr);
    const int collapsed = geometryOf(1).text.height();
    // Pins the collapsed text height in pixels; the expanded height is only required to be
    // greater.
    EXPECT_EQ(collapsed, 220);
    const QRect toggle = live->toggleGeometry();
    ASSERT_FALSE(toggle.isEmpty());
    // QTest delivers the click to exactly the widget it is given, so the child under the toggle's
    // centre is looked up and the point converted to that child's coordinates.
    QWidget* target = live->childAt(toggle.center());
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(live, toggle.center()));
    settle();
    // The expanded state is kept in the delegate under the note's key.
    EXPECT_TRUE(list->noteDelegate()->isExpanded(key(1)));
    EXPECT_GT(geometryOf(1).text.height(), collapsed);
    // Fetched again after the click, because the earlier pointer need not be the view now in
    // place.
    ASSERT_NE(list->liveView(), nullptr);
    EXPECT_EQ(list->liveView()->geometry(), geometryOf(1).text);
}

// With PARVOK_SCREENSHOT_DIR set, cards of every type and upload state are
// saved there, with labels and in the icon-only form.
TEST_F(NoteCardListTest, ScreenshotsOfCardsOfEveryTypeAndState) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    // These sixteen notes supply the keys and rows; their contents are swapped for the prepared
    // ones after each show().
    storeNotes(1, 16);
    page->refreshPage();
    // Real pictures on disk, so the shots show what a user sees: a small
    // landscape per colour (the grid, the video's thumbnail).
    const QString pictures = PathHelper::instance().getHomePath() + QStringLiteral("/image");
    QDir().mkpath(pictures);
    // Paints a landscape, saves it in the picture folder and returns its full path. A failed save
    // is reported but does not stop the run.
    const auto picture = [&](const QString& name, QColor color, QSize size) {
        const QString path = pictures + QLatin1Char('/') + name;
        EXPECT_TRUE(test::landscape(color, size).save(path));
        return path;
    };
    const QHash<QString, QColor> colours{{"/a.png", QColor(0x5B, 0x8F, 0xF9)},
                                         {"/b.png", QColor(0x61, 0xDD, 0xAA)},
                                         {"/c.png", QColor(0xF6, 0xBD, 0x16)}};
    // Makes an attachment from a short name, by its suffix. The short name stays as the id, while
    // for pictures the path and URL point to the file just written, so notes that share "/a.png"
    // share one id.
    const auto media = [&](const QString& path) {
        Media m;
        m.id = path;
        const QString suffix = QFileInfo(path).suffix();
        if (suffix == QLatin1String("png")) {
            m.path = m.url = picture(QFileInfo(path).fileName(), colours.value(path, QColor(0xE8, 0x68, 0x4A)), {640, 480});
        } else if (suffix == QLatin1String("mp4")) {
            // No video file is written; the card gets its picture from the separate thumbnail
            // path.
            m.path = m.url = path;
            m.name = QFileInfo(path).fileName();
            m.locationThumbPath = picture(QStringLiteral("video-thumb.jpg"), QColor(0x6D, 0xC8, 0xEC), {640, 360});
            m.duration = 75;
        } else {
            // Taken by the document and the voice recording alike, so both a size and a duration
            // are filled in.
            m.path = m.url = path;
            m.name = QFileInfo(path).fileName();
            m.size = 2'457'600;
            m.duration = 18;
        }
        return m;
    };
    QHash<QString, ContentBean> notes;
    // Stores a note in the map and returns a reference to the stored copy, so callers can set
    // further fields on it. The next insertion can move the map's entries, so a reference must be
    // used up before make() is called again.
    const auto make = [&](int n, const QString& type, const QString& text, UploadStatusType state) -> ContentBean& {
        ContentBean b = note(n, text, type);
        if (text.isEmpty()) b.content.clear();
        b.isUploadSuccess = state;
        // Higher numbers are later: note 1 gets 1,765,803,700 and note 16 gets 1,765,859,200.
        b.createTime = b.updateTime = 1'765'800'000 + n * 3'700;
        b.searchStr = text;
        notes.insert(b.uniqueId, b);
        return notes[b.uniqueId];
    };
    using U = UploadStatusType;
    make(16, "text", "待同步的笔记，还没有到服务器", U::notUpload).isToBottom = 1;
    make(15, "text", "正在上传的笔记", U::uploading);
    ContentBean& both = make(14, "textAndImage", "收藏并设为待办的图文笔记", U::uploadSuccess);
    both.isCollect = 1;
    both.isTodo = 1;
    both.attachment = {media("/a.png"), media("/b.png"), media("/c.png")};
    make(13, "image", "", U::uploadSuccess).attachment = {media("/a.png"), media("/b.png")};
    make(12, "video", "", U::uploadFail).attachment = {media("/a.mp4")};
    make(11, "textAndVideo", "带视频的笔记，上传失败", U::uploadFail).attachment = {media("/a.mp4")};
    make(10, "file", "", U::uploadSuccess).attachment = {media("/报告.pdf")};
    make(9, "location", "", U::uploadSuccess).attr =
        QJsonObject{{"location", "116.397428,39.90923"}, {"label", "天安门广场,北京市东城区东长安街"}};
    make(8, "voice", "", U::uploadSuccess).attachment = {media("/a.wav")};
    ContentBean& said = make(7, "audio", "已经转写的录音文字", U::uploadSuccess);
    said.isTranslationText = TransTexting::transTextSuccess;
    make(6, "link", "https://example.com/article", U::uploadSuccess);
    make(5, "text", "一段很长的笔记\n" + QStringLiteral("第二行以及更多的内容，\n").repeated(14), U::uploadSuccess);
    make(4, "textAndImage", "正在解析链接的笔记", U::uploadSuccess).isParse = IsParse::parse;
    ContentBean& parent = make(3, "text", "有两条追加记录的笔记", U::uploadSuccess);
    parent.appendRecords = {note(101, "追加一"), note(102, "追加二")};
    // Spaces the appended records 600 apart after the parent's own time: +600 for the first and
    // +1200 for the second.
    for (int i = 0; i < parent.appendRecords.size(); ++i)
        parent.appendRecords[i].createTime = parent.appendRecords[i].updateTime =
            parent.createTime.value_or(0) + 600 * (i + 1);
    make(2, "text", "同步失败的笔记", U::syncFail);
    make(1, "text", "已同步的笔记", U::syncSuccess);
    for (const auto& [width, name] : {std::pair{760, "cards-labels.png"}, std::pair{500, "cards-icons.png"}}) {
        // The window is very tall so that as many cards as possible fit into one picture without
        // scrolling.
        show(width, 4200);
        // Repeated for each width, after show(), since the replacement works on the notes
        // currently listed.
        replaceListed(notes);
        list->verticalScrollBar()->setValue(0);
        settle();
        // The pictures are decoded off the loop: the shot waits for them.
        test::waitUntil([&] {
            // Holds the wait as long as one .png attachment has no loaded thumbnail. The video's
            // thumbnail is a .jpg and is not waited for. After 5000 ms the shot is taken in any
            // case.
            for (const ContentBean& b : std::as_const(notes))
                for (const Media& m : b.attachment)
                    if (m.path.endsWith(QLatin1String(".png")) &&
                        ImageStore::instance().state(ImageStore::thumbnailKey(m.id, 200)) != ImageStore::State::loaded)
                        return false;
            return true;
        }, 5000);
        settle();
        const QModelIndex newest = list->noteModel()->index(list->noteModel()->rowCount() - 1);
        // Cuts off the blank area under the last card. QRect::bottom() is the last row inside the
        // rectangle, hence the + 1: a card from 0 to 299 needs 300 pixels.
        const int used = qMin(list->viewport()->height(), list->visualRect(newest).bottom() + 1);
        list->grab(QRect(0, 0, list->width(), used)).save(QDir(dir).filePath(QString::fromLatin1(name)));
        if (width == 760) {
            // The "..." menu of one card, and the pointer over another's button.
            window->resize(760, 900);
            settle();
            // In the lower window the cards no longer all fit, so the list is moved to its newest
            // end, where notes 16 and 14 are.
            list->scrollToNewest();
            settle();
            QTest::mouseMove(list->viewport(), itemAt(16, Kind::favor));
            settle();
            clock.clock.advance(1000);
            click(itemAt(14, Kind::more));
            // Jumps the opening animation to its end, so the picture shows the menu fully open
            // instead of part of the way.
            if (PopupMenuRoute* route = list->dropMenu() ? list->dropMenu()->button()->openMenu() : nullptr)
                route->openAnimation()->setCurrentTime(route->openAnimation()->duration());
            settle();
            window->grab().save(QDir(dir).filePath(QStringLiteral("cards-menu.png")));
        }
        window.reset();
        settle();
    }
}

}  // namespace
