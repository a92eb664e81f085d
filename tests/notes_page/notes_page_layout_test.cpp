// The notes page's centre column and top bar over local notes: the tag
// pane's open state against the bar's width, Ctrl+V of pictures and the
// composer's place per view.
#include "notes_list_fixture.h"

#include "config/global.h"
#include "pages/content/conten_right.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/content/content_ai_helper_widget.h"
#include "pages/content/widget/ai_helper/ai_bottom_sheet.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "pages/content/widget/content_bottom/content_bottom_state.h"
#include "widget/tooltip/simple_popover_widget.h"
#include "pages/content/widget/content_page_services.h"
#include "utils/service_registry.h"
#include "pages/content/widget/content_right_top/version_upgrade.h"
#include "pages/content/widget/content_right_top/ai_expand_right_btn.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_right_top/content_right_top.h"
#include "pages/content/widget/expand_left_btn/expand_left_btn.h"
#include "platform/native_utils.h"
#include "utils/app_storage_util.h"
#include "connectivity/connectivity_manager.h"
#include "widget/common/status_views.h"
#include "utils/event_bus.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QVariantAnimation>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// The bus event carries the wanted state of the pane as a bool; kStored is the key under which
// that state is kept.
const QString kExpand = QStringLiteral("AppLeftMenuExpand");
const QString kStored = QStringLiteral("leftTabExpandStorage");

// A top-level window whose whole width is the widget's.
struct Host {
    // The layout makes the content a child of the window, so the host deletes it and tests create
    // it with a plain new. The window starts at the left edge of the free screen area, which
    // leaves the spare width to its right.
    explicit Host(QWidget* content, int width, int height = 300) {
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(content);
        box->addStretch(1);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window.setGeometry(screen.left(), screen.top() + 20, width, height);
        window.show();
        // Visibility and real widths count only once the window is on screen. EXPECT is used
        // because ASSERT returns from its function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

class PageLayoutTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        mainEditorFocused = false;
        // Keeps each announced state in order, so a test can check both what was said and how
        // often.
        eventBus().on(kExpand, &listener, [this](const QVariant& v) { announced << v.toBool(); });
    }
    void TearDown() override {
        mainEditorFocused = false;
        // The handler a test sets refers to that test's local variables, so it must not stay
        // installed after the test.
        NativeUtils::setHandler(QStringLiteral("readFileFromClipboard"), nullptr);
        NotesListTest::TearDown();
    }
    // Lets the bar's after-frame steps run.
    static void settle() {
        // Hides the fixture's settle() and only turns the loop; a test that needs deferred
        // deletions carried out sends them itself.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Writes a file that has a picture's name but no picture in it, so tests can judge by path,
    // suffix and count, not by decoding it.
    QString picture(const QString& name) {
        const QString path = root() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png bytes");
        return path;
    }

    QObject listener;
    QList<bool> announced;
};

TEST_F(PageLayoutTest, OpeningThePaneWidensTheWindowOnlyWhenTheBarIs570OrLess) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 570 is the widest bar that still makes the window grow and 571 the first that does not, so
    // the pair pins the limit from both sides.
    for (const int width : {570, 571}) {
        SCOPED_TRACE(width);
        AppStorageUtil::put(kStored, false);
        auto* bar = new ContentRightTop;
        Host host(bar, width);
        ASSERT_TRUE(waitUntil([&] { return bar->lastWidth() == width; }));
        ASSERT_FALSE(bar->isLeftOpen());

        // What the frame adds to the window's width. The growth is limited to the screen's width
        // less this, or the frame would stick out.
        const int border = host.window.frameGeometry().width() - width;
        eventBus().emit(kExpand, true);
        EXPECT_TRUE(bar->isLeftOpen());
        EXPECT_TRUE(AppStorageUtil::getBool(kStored, false));
        EXPECT_EQ(bar->expandButton()->toolTip(), QStringLiteral("收起"));
        if (width == 571) {
            // Gives a growth the chance to start before it is ruled out.
            settle();
            EXPECT_FALSE(bar->isGrowPending());
            EXPECT_EQ(host.window.width(), 571);
            continue;
        }
        // 240 px wider, as far as the screen has room for the window's frame.
        const int grown = qMin(width + ContentRightTop::kGrowBy, screen.width() - border);
        // From 570 the window goes to 810 where the screen allows it; on a screen 800 wide with a
        // border of 2 it stops at 798.
        ASSERT_TRUE(waitUntil([&] { return host.window.width() == grown; })) << host.window.width();
        EXPECT_LE(host.window.frameGeometry().right(), screen.right());
        EXPECT_GE(host.window.frameGeometry().left(), screen.left());
        // The bar measures itself only once the window has settled.
        EXPECT_TRUE(bar->isGrowPending());
        EXPECT_EQ(bar->lastWidth(), width);
        // The clock is the fixture's manual one, so the settling time passes only here. Until then
        // the bar goes on reporting 570, even though the window has already grown.
        clock.clock.advance(ContentRightTop::kGrowSettleMs);
        EXPECT_FALSE(bar->isGrowPending());
        EXPECT_EQ(bar->lastWidth(), grown);
    }
}

TEST_F(PageLayoutTest, ABarOf370ClosesTheOpenPaneAndStoresFalse) {
    AppStorageUtil::put(kStored, true);
    auto* bar = new ContentRightTop;
    Host host(bar, 500);
    settle();
    // The bar takes its state from the stored value. That is no change of state, so nothing is
    // announced.
    ASSERT_TRUE(bar->isLeftOpen());
    EXPECT_TRUE(announced.isEmpty());

    host.window.resize(371, 300);
    ASSERT_TRUE(waitUntil([&] { return bar->lastWidth() == 371; }));
    settle();
    EXPECT_TRUE(announced.isEmpty()) << "371 px keeps the pane";

    host.window.resize(370, 300);
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    // Turns the loop a few more times after the first notice, so that a second one would show up
    // in the list.
    settle();
    EXPECT_EQ(announced, QList<bool>{false}) << "announced once";
    EXPECT_FALSE(bar->isLeftOpen());
    EXPECT_FALSE(AppStorageUtil::getBool(kStored, true));
    EXPECT_EQ(bar->expandButton()->toolTip(), QStringLiteral("展开"));

    // Narrower still, with the pane closed, nothing more is said.
    host.window.resize(360, 300);
    // The bar has to have taken in the new width first, or the count below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return bar->lastWidth() == 360; }));
    settle();
    EXPECT_EQ(announced.size(), 1);
}

// A bar not laid out yet (no width) is no narrow window: the pane stays
// open; the first width the window gives it counts.
TEST_F(PageLayoutTest, ABarOfNoWidthKeepsThePaneOpen) {
    AppStorageUtil::put(kStored, true);
    QWidget column;
    auto* bar = new ContentRightTop(&column);
    // The column has no layout, so its own 500 px do not reach the bar, which stays at width 0
    // while the window is shown.
    bar->setGeometry(0, 0, 0, ContentRightTop::kHeight);
    column.resize(500, 300);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    settle();
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_TRUE(bar->isLeftOpen());
    EXPECT_EQ(bar->lastWidth(), 0);
    bar->setGeometry(0, 0, 300, ContentRightTop::kHeight);
    // This is the first real width, and it is below the limit of 370, so the pane has to close now
    // although nothing happened at width 0.
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(announced, QList<bool>{false}) << "300 px closes it";
}

// A click on the bar leaves the window where it is; only a drag moves it
// (a move started by a bare press follows the pointer after the release).
TEST_F(PageLayoutTest, OnlyADragOnTheTopBarMovesTheWindowNotAClick) {
    auto* bar = new ContentRightTop;
    Host host(bar, 900);
    QSignalSpy moves(bar, &ContentRightTop::moveStarted);
    const QPoint at(bar->width() / 2, ContentRightTop::kHeight / 2);
    ASSERT_EQ(bar->childAt(at), nullptr) << "the press must reach the bar itself";
    // Sends the events straight to the bar, so that position and held buttons are exactly those
    // given and the real pointer plays no part.
    const auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(pos), bar->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &e);
    };
    // The distance at which a press becomes a drag: far - 1 is still a tremble, far is a drag.
    const int far = QApplication::startDragDistance();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Far beyond the drag distance, but after the release and with no button held: a bar that
    // remembered the press would start a move here.
    send(QEvent::MouseMove, at + QPoint(far * 3, 0), Qt::NoButton);
    EXPECT_EQ(moves.count(), 0) << "a click, then the pointer moving";
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(far - 1, 0), Qt::LeftButton);
    EXPECT_EQ(moves.count(), 0) << "a tremble of the held button";
    send(QEvent::MouseMove, at + QPoint(far, 0), Qt::LeftButton);
    // Goes on with the same drag, which has already started its move and must not start another.
    send(QEvent::MouseMove, at + QPoint(far * 4, 0), Qt::LeftButton);
    EXPECT_EQ(moves.count(), 1) << "one move per drag";
}

TEST_F(PageLayoutTest, TheExpandButtonAsksForTheOppositeOfThePanesState) {
    AppStorageUtil::put(kStored, true);
    auto* bar = new ContentRightTop;
    Host host(bar, 900);
    // A press alone is sent, with no release: the button acts on the press.
    QTest::mousePress(bar->expandButton(), Qt::LeftButton);
    EXPECT_EQ(announced, QList<bool>{false});
    QTest::mousePress(bar->expandButton(), Qt::LeftButton);
    EXPECT_EQ(announced, (QList<bool>{false, true}));
    EXPECT_FALSE(bar->isGrowPending()) << "900 px wide: no growth";
    // Anything but a bool on the bus changes nothing.
    eventBus().emit(kExpand, QStringLiteral("false"));
    // The text "false" turns into false when read as a bool, so a bar that only converted the
    // value would close the pane. It has to look at the type first.
    EXPECT_TRUE(bar->isLeftOpen());
}

TEST_F(PageLayoutTest, CtrlVOfPicturesGoesToTheComposerUpToNineOrElseToTheNoteOpenInPlace) {
    storeNotes(1, 3);
    // The notes are in the database only; this read lists them, so that one can be opened in place
    // further down.
    page->getPagedNoteData();
    auto* column = new ContentRight;
    Host host(column, 800, 600);
    QApplication::setActiveWindow(&host.window);
    column->list()->setFocus();
    // The key press is sent to the list, and where a paste goes depends on the focus, so the start
    // is checked before anything else.
    ASSERT_EQ(QApplication::focusWidget(), column->list());
    QStringList clipboard{picture("a.png")};
    // Takes the place of the system clipboard and gives the same one picture at each paste.
    NativeUtils::setHandler(QStringLiteral("readFileFromClipboard"), [&](const QVariant&) { return QVariant(clipboard); });
    QStringList toNote2, toNote3;
    // A note open in place gets its pictures through a bus event named by its key. Listening for
    // two notes shows who got the picture and who did not.
    eventBus().on(key(2), &listener, [&](const QVariant& v) { toNote2 << v.toString(); });
    eventBus().on(key(3), &listener, [&](const QVariant& v) { toNote3 << v.toString(); });
    const auto paste = [&] { QTest::keyClick(column->list(), Qt::Key_V, Qt::ControlModifier); };

    // The composer's editor has the focus: the picture joins its eight.
    mainEditorFocused = true;
    QStringList eight;
    // The paths need not exist: they only fill eight of the nine places, so the first paste fits
    // and the second does not.
    for (int i = 0; i < 8; ++i) eight << QStringLiteral("/picked/%1.png").arg(i);
    page->pickedImages.set(eight);
    paste();
    ASSERT_EQ(page->pickedImages.value().size(), 9);
    const QString ninth = page->pickedImages.value().last();
    EXPECT_EQ(QFileInfo(ninth).suffix(), QStringLiteral("png"));
    EXPECT_NE(ninth, clipboard.first()) << "a copy in the user's folder";
    paste();
    EXPECT_EQ(page->pickedImages.value().size(), 9) << "the tenth is dropped";
    EXPECT_EQ(page->pickedImages.value().last(), ninth);

    // Not focused: the note being edited in place gets it, and no other.
    mainEditorFocused = false;
    // Opens note 2 in place and closes any other; the callback returns true just for the note it
    // opened.
    page->changeListedNotes([&](ContentBean& n) {
        n.isEditing = n.id == key(2);
        return n.isEditing;
    });
    paste();
    ASSERT_EQ(toNote2.size(), 1);
    // The path sent to the note is that of a file already written, so the receiver can use it at
    // once.
    EXPECT_TRUE(QFile::exists(toNote2.first()));
    EXPECT_TRUE(toNote3.isEmpty());
    EXPECT_EQ(page->pickedImages.value().size(), 9);

    // No note in place and nothing focused: the picture goes nowhere.
    page->changeListedNotes([](ContentBean& n) { return std::exchange(n.isEditing, false); });
    paste();
    // The count is still the one from the paste before, so a stray picture would show as a second
    // entry.
    EXPECT_EQ(toNote2.size(), 1);
    EXPECT_TRUE(toNote3.isEmpty());
}

TEST_F(PageLayoutTest, TheComposerShowsForAllNotesAndForATagOnlyAndIsKept) {
    auto* column = new ContentRight;
    Host host(column, 800, 700);
    // Kept to compare with at the end: a view that has no composer must hide it and not delete it,
    // or it would come back as another widget.
    QWidget* composer = column->composerSlot();
    EXPECT_TRUE(composer->isVisibleTo(&host.window)) << "all notes at start";
    EXPECT_EQ(composer->height(), 240) << "the composer's least height when none is stored";
    // All views run through one column, and the main view comes last, so the composer also has to
    // come back after eight views without it.
    const struct {
        ElementEvent view;
        bool shown;
    } cases[] = {
        {ElementEvent::needBtn, false},  {ElementEvent::todoBtn, false}, {ElementEvent::textBtn, false},
        {ElementEvent::imageAndViodeBtn, false}, {ElementEvent::fileBtn, false}, {ElementEvent::voiceBtn, false},
        {ElementEvent::locationBtn, false}, {ElementEvent::linkBtn, false}, {ElementEvent::mainBtn, true},
    };
    for (const auto& c : cases) {
        page->itemCallBack(c.view);
        EXPECT_EQ(composer->isVisibleTo(&host.window), c.shown) << int(c.view);
    }
    // Starts from a view that hides the composer; otherwise it would still be showing from the
    // main view and the tag would prove nothing.
    page->itemCallBack(ElementEvent::todoBtn);
    TagList tag;
    tag.id = 1;
    tag.name = QStringLiteral("工作");
    page->tagSelect(tag);
    EXPECT_TRUE(composer->isVisibleTo(&host.window)) << "a tag";
    EXPECT_EQ(column->composerSlot(), composer) << "the same composer all along";

    // The recorder's place follows its flag; the offline banner the network.
    EXPECT_FALSE(column->recorderSlot()->isVisibleTo(&host.window));
    page->showVoiceRecorder.set(true);
    EXPECT_TRUE(column->recorderSlot()->isVisibleTo(&host.window));
    EXPECT_EQ(column->recorderSlot()->height(), ContentRight::kRecorderHeight);
    EXPECT_FALSE(column->offlineBanner()->isVisibleTo(&host.window));
    // No loop turn stands between the update and the check, so the banner has to follow the
    // network at once.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    EXPECT_TRUE(column->offlineBanner()->isVisibleTo(&host.window));
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    EXPECT_FALSE(column->offlineBanner()->isVisibleTo(&host.window));
}

// Whether `a` is drawn over `b`: the window's children stack in their order.
bool drawnOver(QWidget* a, QWidget* b) {
    QWidget* window = a->window();
    // Climbs from a widget to its ancestor directly under the window, whose place among the
    // window's children is its place in the stack. Both widgets must lie inside the window and not
    // be the window itself, or the climb never meets it. Two widgets under the same child get
    // equal levels, so neither counts as drawn over the other.
    const auto levelOf = [window](QWidget* w) {
        while (w->parentWidget() != window) w = w->parentWidget();
        return window->children().indexOf(w);
    };
    return levelOf(a) > levelOf(b);
}

// The composer's link tip belongs to the page: the AI sheet over the window
// stays over it through resizes, and the recorder panel, which opens where
// the tip stands, hides it while it is open.
TEST_F(PageLayoutTest, TheLinkTipStaysUnderTheAISheetAndHidesBehindTheRecorder) {
    // The test needs the tip on show at the start, so nothing may be stored under its key.
    AppStorageUtil::remove(ContentBottomState::kTipKey);
    auto* column = new ContentRight;
    Host host(column, 800, 700);
    settle();
    SimplePopoverWidget* tip = column->composerSlot()->extractTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    // The sheet is made after the tip and so starts above it. A resize places the tip again, and
    // raising it in doing so would put it over the sheet.
    auto* sheet = new AiBottomSheet(&host.window);
    for (int width : {780, 760}) {
        host.window.resize(width, 700);
        settle();
        EXPECT_TRUE(drawnOver(sheet, tip)) << width;
    }
    sheet->dismiss();
    // Carries out a deletion that dismissing the sheet may have put off, so that the recorder part
    // runs without the sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // (Checked before the loop turns: with no microphone here the panel
    // closes itself on a later turn.)
    page->showVoiceRecorder.set(true);
    EXPECT_FALSE(tip->isVisible()) << "the recorder panel stands there";
    host.window.resize(800, 700);
    // The tip is placed again on a resize, which must not show it as well while the recorder is
    // open.
    EXPECT_FALSE(tip->isVisible()) << "and a resize does not bring it back";
    page->showVoiceRecorder.set(false);
    settle();
    EXPECT_TRUE(tip->isVisible());
    const QPoint tipAt = tip->mapTo(&host.window, QPoint(0, 0));
    // Both points are in the window's coordinates, so their difference is the tip's offset from
    // the button wherever the column stands.
    const QPoint button = column->composerSlot()->button("提取音视频和文章")->mapTo(&host.window, QPoint(0, 0));
    EXPECT_EQ(tipAt - button, ContentBottom::kTipOffset) << "still placed by its button";
}

// Takes the place of the version manager in the registry. It opens no dialog and notes the widget
// each version check was started with.
class RecordingVersionManager : public VersionUpdateDialogManager {
public:
    void onlyCheckVersion(const APPVersionSocketModel&, QWidget*) override {}
    void getSysVersion(QWidget* context) override { checks << context; }
    QList<QWidget*> checks;
};

TEST_F(PageLayoutTest, TheBarElidesALongTitleShowsTheBadgeForANewerVersionAndTogglesTheAIPane) {
    // Both versions are globals shared with other tests in the process, so they are kept here and
    // put back at the end.
    const QString appVersion = Global::appVersion;
    const QString newVersion = Global::newVersion.value();
    // Registered before the bar exists, so the recorder is found whether the bar looks it up when
    // created or when clicked.
    auto* versions = ServiceRegistry::put<VersionUpdateDialogManager>(std::make_unique<RecordingVersionManager>());
    Global::appVersion = QStringLiteral("1.2.3");
    Global::newVersion.set(QStringLiteral("1.2.3"));
    auto* bar = new ContentRightTop;
    auto* ai = new ContentAiHelperWidget;
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    // The stretch gives the bar all the width that the AI pane does not take.
    box->addWidget(bar, 1);
    box->addWidget(ai);
    Host host(row, 1200);

    TagList tag;
    tag.id = 1;
    tag.name = QString(40, QChar(0x6807));  // forty "标"
    page->tagSelect(tag);
    EXPECT_LE(bar->titleLabel()->width(), ContentRightTop::kTitleMaxWidth);
    // Forty wide characters do not fit the title's limit, so the label ends in an ellipsis and the
    // whole name is left to the tooltip.
    EXPECT_TRUE(bar->titleLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(bar->titleLabel()->toolTip(), tag.name);
    // A name that looks like markup shows as its characters, in the tooltip as in the title.
    for (const QString& hostile : {QStringLiteral("<b>粗</b>"), QStringLiteral("<img src=\"file:///etc/passwd\">"),
                                   QStringLiteral("<a href=\"http://127.0.0.1:9/\">点</a> &amp;")}) {
        TagList marked = tag;
        marked.name = hostile + QString(40, QChar(0x6807));
        page->tagSelect(marked);
        const QString tip = bar->titleLabel()->toolTip();
        QTextDocument shown;
        // Qt decides in the same way whether a tooltip is drawn as HTML. Making that choice here
        // gives the text a user would see, which has to equal the name character by character,
        // tags and "&amp;" included.
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText(), marked.name) << hostile.toStdString();
        EXPECT_EQ(bar->titleLabel()->textFormat(), Qt::PlainText);
    }
    page->itemCallBack(ElementEvent::mainBtn);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("最近记录"));

    EXPECT_FALSE(bar->upgradeBadge()->isVisibleTo(&host.window)) << "the running version";
    Global::newVersion.set(QStringLiteral("1.2.4"));
    EXPECT_TRUE(bar->upgradeBadge()->isVisibleTo(&host.window));
    EXPECT_EQ(bar->upgradeBadge()->size(), QSize(65, 26));
    QTest::mouseClick(bar->upgradeBadge(), Qt::LeftButton);
    // The check is started once, and with the top-level window, not the badge, as its context.
    EXPECT_EQ(static_cast<RecordingVersionManager*>(versions)->checks, QList<QWidget*>{&host.window});
    Global::newVersion.set(QStringLiteral("bad"));
    // A text that is no version number does not count as a newer version, so the badge goes away
    // again.
    EXPECT_FALSE(bar->upgradeBadge()->isVisibleTo(&host.window));

    EXPECT_FALSE(ai->isVisibleTo(&host.window));
    QVariantAnimation* slide = ai->slideAnimation();
    QTest::mousePress(bar->aiButton(), Qt::LeftButton);
    EXPECT_TRUE(ai->isExpanded());
    // The state changes with the press, while the width follows in a slide. Setting the animation
    // to its end saves waiting for it.
    slide->setCurrentTime(slide->duration());
    EXPECT_TRUE(ai->isVisibleTo(&host.window));
    // The next check reads the pane's own width, so the test stops here if opening has made no
    // pane.
    ASSERT_TRUE(ai->pane());
    EXPECT_EQ(ai->width(), ai->pane()->sideWidth());
    QTest::mousePress(bar->aiButton(), Qt::LeftButton);
    slide->setCurrentTime(slide->duration());
    EXPECT_FALSE(ai->isVisibleTo(&host.window));

    Global::appVersion = appVersion;
    Global::newVersion.set(newVersion);
}

}  // namespace
