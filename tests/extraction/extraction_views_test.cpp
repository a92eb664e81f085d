// The extraction dialog and the strip on the cards, over local notes.
#include "extraction_fixture.h"
#include "notes_list_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/content/widget/content_bottom/content_bottom_state.h"
#include "pages/content/widget/content_bottom/get_video_and_voice.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/extract_content/extract_content.h"
#include "point/send_point_manager.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/toast_util.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/show_base_page.h"
#include "widget/common/text_button.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Looks for a T below each overlay entry, not at the entry itself, and skips entries that are not
// visible, so null means that no T is on display.
template <typename T>
T* entryOf(OverlayHost* host) {
    for (QWidget* e : host->entries())
        if (auto* found = e->findChild<T*>(); found && e->isVisible()) return found;
    return nullptr;
}

// Gives the dialog and the list separate routes to the server. The dialog works through `helper`
// on the fake `channel`, where a test chooses each reply and reads what was sent. Clicks on the
// list's strips go through the page's own channel, so they never show up in `channel` or `fake`.
class ExtractionViewsTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        // This state is static and would carry over from one test to the next, so it is cleared
        // here and again in TearDown.
        DebouncerFunExt::reset();
        SendPointManager::setHttpGet([this](const QString& path) { usage << path; });
        ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
            // Only errors keep their kind: a success or overlay toast would be recorded as
            // "other:".
            toasts << (kind == ToastUtil::Kind::error ? QStringLiteral("error:") : QStringLiteral("other:")) + text;
        });
        bottomVm = ContentBottomController::registerInstance();
        auto fakePage = std::make_unique<test::FakePage>();
        // The raw pointer is taken before the move, because the helper owns the page afterwards.
        // It is valid until `helper` is reset.
        fake = fakePage.get();
        helper = std::make_unique<GetVideoVoiceHelper>(channel.send(), std::move(fakePage));
    }
    void TearDown() override {
        // The window goes first because a dialog inside it holds a raw pointer to the helper.
        // Settling lets pending work of the widgets finish while the helper still exists.
        window.reset();
        settle();
        helper.reset();
        // This callback and the toast presenter capture the fixture, so both must be gone before
        // it is destroyed.
        SendPointManager::setHttpGet(nullptr);
        ToastUtil::setPresenter({});
        DebouncerFunExt::reset();
        NotesListTest::TearDown();
    }
    void openWindow(int width = 900, int height = 700) {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        // The id selector keeps the background on the window itself; a rule without a selector
        // would also reach its child widgets.
        window->setStyleSheet(QStringLiteral("#window { background: #F3F3F3; }"));
        host = OverlayHost::attach(window.get());
        column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        window->resize(width, height);
    }
    // The dialog over the window, on the fake channel.
    GetVideoAndVoice* openDialog() {
        // A window that is already open is kept, so a test that needs another size calls
        // openWindow first.
        if (!window) openWindow();
        window->show();
        auto* dialog = new GetVideoAndVoice(helper.get(), bottomVm);
        // The success callback can outlive the dialog. The guarded pointer turns null on deletion,
        // and the callback then does nothing.
        QPointer<GetVideoAndVoice> guard(dialog);
        dialog->setOnSuccess([guard] {
            if (OverlayRoute* route = guard ? OverlayRoute::of(guard) : nullptr) route->pop();
        });
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function has to return the dialog.
        EXPECT_TRUE(ShowBasePage::show(window.get(), dialog, false));
        settle();
        return dialog;
    }
    // Reads `host`, so a window must have been opened before this is asked.
    bool dialogOpen() const { return entryOf<GetVideoAndVoice>(host) != nullptr; }
    // Settling after the click may delete the dialog that was tapped. A test that looks at it
    // afterwards needs a QPointer or must look it up again.
    static void tap(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // A note of the list with this extraction state.
    // Its text: `words` and then the link, as the dialog's split makes them.
    void storeExtraction(int n, IsParse parse, qint64 showFail = 1, const QString& words = {},
                         const QString& link = QStringLiteral("https://www.bilibili.com/video/BV1xx411c7mD")) {
        ContentBean b = note(n);
        ContentItem text, linked;
        // With no words given, the note still has two items, the first of them empty.
        text.insert = words;
        linked.insert = link;
        linked.attributes = Attributes::ofType(ElementType::link);
        linked.attributes.link = link;
        b.content = {text, linked};
        // Notes lie 95 seconds apart, so a higher n is newer and no two share a minute: note 1
        // gets 1765800095 and note 2 gets 1765800190.
        b.createTime = b.updateTime = 1'765'800'000 + n * 95;
        b.isParse = parse;
        b.isShowParseFail = showFail;
        // A failure here leaves this helper but not the calling test, which goes on without the
        // note.
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, b.toDBJson()));
    }
    ContentList* showList(int width = 600, int height = 700) {
        // The size counts only when no window is open; otherwise the list is added to the existing
        // one.
        if (!window) openWindow(width, height);
        list = new ContentList(page, listVm, {}, window.get());
        column->addWidget(list);
        window->show();
        settle();
        return list;
    }
    // Worked out afresh from the model and the current layout on each call, so it follows a state
    // change. The result is in viewport coordinates, which is what clickList expects.
    CustomCard::Geometry geometryOf(int n) const {
        const QModelIndex index = list->noteModel()->index(list->noteModel()->rowOf(key(n)));
        return list->noteDelegate()->geometry(index, list->visualRect(index));
    }
    void clickList(QPoint at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // A mouse event's buttons are those held after it, so the release of the only pressed
            // button reports none.
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &event);
        }
        settle();
    }
    // The centre of a part of note n's strip, found by scanning its tile.
    QPoint partPoint(int n, ExtractContent::Part part) const {
        // Asks partAt about each pixel of the tile and unites the hits into one rectangle, whose
        // centre is returned. That centre lies on the part as long as the part has no hole or
        // notch there. A part that is not offered in the note's present state gives (-1, -1).
        const CustomCard::Geometry g = geometryOf(n);
        const ContentBean* shown = list->noteModel()->noteAt(list->noteModel()->rowOf(key(n)));
        QRect found;
        for (int y = g.tile.top(); y <= g.tile.bottom(); ++y)
            for (int x = g.tile.left(); x <= g.tile.right(); ++x)
                if (ExtractContent::partAt(*shown, g, {x, y}) == part) found |= QRect(x, y, 1, 1);
        return found.isEmpty() ? QPoint(-1, -1) : found.center();
    }
    // Reads the database rather than the list's model, so a test can tell a stored change from one
    // that is merely displayed.
    ContentBean storedNote(int n) const {
        return ContentBean::fromJson(DBActionHelper::findOne(DbTables::noteList, {{"id", key(n)}}).value(0));
    }

    test::FakeChannel channel;
    // Not owned: it points into `helper` and shows which notes the dialog's tasks put on the page.
    test::FakePage* fake = nullptr;
    std::unique_ptr<GetVideoVoiceHelper> helper;
    ContentBottomController* bottomVm = nullptr;
    std::unique_ptr<QWidget> window;
    // This pointer, `column` and `list` belong to the current window and are meaningless once it
    // is reset.
    OverlayHost* host = nullptr;
    QVBoxLayout* column = nullptr;
    ContentList* list = nullptr;
    QStringList usage;
    QStringList toasts;
};

// An empty field changes nothing but its toast, for either button.
TEST_F(ExtractionViewsTest, AnEmptyFieldOnlyToastsForEitherButton) {
    GetVideoAndVoice* dialog = openDialog();
    // The panel has room for the whole six-line field.
    EXPECT_EQ(dialog->width(), GetVideoAndVoice::kWidth);
    EXPECT_GE(dialog->height(), GetVideoAndVoice::kMinHeight);
    EXPECT_EQ(dialog->field()->height(), dialog->field()->minimumHeight());
    EXPECT_GE(dialog->field()->height(), 6 * dialog->field()->fontMetrics().lineSpacing());
    // Spaces and a line break alone count as empty for both buttons.
    dialog->field()->setPlainText(QStringLiteral("   \n"));
    tap(dialog->extractButton());
    tap(dialog->pasteButton());
    EXPECT_EQ(toasts, (QStringList{"error:提取内容不能为空", "error:粘贴内容不能为空"}));
    EXPECT_TRUE(channel.sent.isEmpty());
    // An empty field is turned away before the tap is reported, unlike the taps that carry text.
    EXPECT_TRUE(usage.isEmpty());
    EXPECT_TRUE(dialogOpen());
    // An empty composer document still holds its final line break.
    EXPECT_EQ(bottomVm->quillController()->plainText(), "\n");
}

// Two taps within the click lock's second send one task; every tap reports
// getVideo. While the request is decided the spinner shows and a tap does
// nothing; the accepted task closes the dialog.
TEST_F(ExtractionViewsTest, TwoQuickTapsSendOneTaskAndTheAcceptedTaskClosesTheDialog) {
    GetVideoAndVoice* dialog = openDialog();
    QPointer<GetVideoAndVoice> guard(dialog);
    dialog->field()->setPlainText(QStringLiteral("https://www.bilibili.com/video/BV1"));
    tap(dialog->extractButton());
    EXPECT_TRUE(dialog->isLoading.value());
    EXPECT_TRUE(dialog->spinner()->isVisible());
    // A refusal clears the flag; the second tap comes within the second.
    ASSERT_TRUE(channel.answer("parse_task", 500, {}, QStringLiteral("不支持的链接")));
    EXPECT_FALSE(dialog->isLoading.value());
    EXPECT_FALSE(dialog->spinner()->isVisible());
    // At 999 ms the lock still holds: the tap is reported, giving two usage entries, but no second
    // task is sent.
    clock.clock.advance(999);
    tap(dialog->extractButton());
    EXPECT_EQ(channel.count("parse_task"), 1);
    EXPECT_EQ(usage.size(), 2);
    for (const QString& path : usage) EXPECT_EQ(path, "/v1/system/visitor/505");
    EXPECT_EQ(toasts, QStringList{"error:不支持的链接"});
    EXPECT_TRUE(dialogOpen()) << "a refusal leaves the dialog open";

    // Exactly 1000 ms after the first tap the lock is over. The ignored tap at 999 ms did not
    // restart it, or this one would be swallowed too.
    clock.clock.advance(1);
    tap(dialog->extractButton());
    ASSERT_EQ(channel.count("parse_task"), 2);
    // Lets the lock run out completely, so that the busy flag alone can stop the next tap.
    clock.clock.advance(1000);
    tap(dialog->extractButton());
    EXPECT_EQ(channel.count("parse_task"), 2) << "busy: the tap does nothing";
    ASSERT_TRUE(channel.answer("parse_task", 200));
    settle();
    EXPECT_FALSE(guard);
    EXPECT_FALSE(dialogOpen());
    // Two tasks were asked for, but only the accepted one put a note on the page.
    EXPECT_EQ(fake->shown.size(), 1);
}

// The composer's link button opens the dialog; "仅粘贴文本" closes it and
// puts the text before the composer's final line break, caret after it.
TEST_F(ExtractionViewsTest, PasteOnlyPutsTheTextIntoTheComposerBeforeItsFinalLineBreak) {
    openWindow();
    auto* composer = new ContentBottom(window.get());
    column->addStretch(1);
    column->addWidget(composer);
    window->show();
    settle();
    QuillController* quill = bottomVm->quillController();
    // The dialog pastes through the controller of `bottomVm`, so the composer must be using that
    // same one for the text to appear in it.
    ASSERT_EQ(quill, composer->state()->controller());
    for (const auto& [before, after] : {std::pair{QString(), QString("abc\n")}, std::pair{QString("hello"), QString("helloabc\n")}}) {
        // A non-empty document has to end in a line break, so one is added to the text; the empty
        // case starts from an empty delta.
        quill->setDelta(before.isEmpty() ? QJsonArray{} : QJsonArray{QJsonObject{{"insert", before + "\n"}}});
        tap(composer->button(QStringLiteral("提取音视频和文章")));
        GetVideoAndVoice* dialog = entryOf<GetVideoAndVoice>(host);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->field(), QStringLiteral("abc"));
        EXPECT_EQ(dialog->inputStr(), "abc");
        tap(dialog->pasteButton());
        EXPECT_FALSE(dialogOpen());
        EXPECT_EQ(quill->plainText(), after);
        // The caret stands just before the final line break: "abc\n" has 4 characters and gives 3,
        // "helloabc\n" has 9 and gives 8.
        EXPECT_EQ(quill->selection(), (QuillSelection{int(after.size()) - 1, int(after.size()) - 1}));
        // Moves past the click lock so that the second round's taps are not taken for repeats of
        // the first.
        clock.clock.advance(1000);
    }
    EXPECT_EQ(usage.count("/v1/system/visitor/506"), 2);
    EXPECT_TRUE(channel.sent.isEmpty());
}

TEST_F(ExtractionViewsTest, TheStripFollowsTheExtractionStateUntilItIsClosed) {
    using S = ExtractContent::State;
    struct Case {
        std::optional<IsParse> parse;
        qint64 showFail;
        S state;
    };
    // A cancelled extraction shows the same strip as a failed one, and a showFail of 0 hides the
    // strip even while the task is running. A note without an extraction state has none.
    const QList<Case> cases{
        {IsParse::unParse, 1, S::none},      {IsParse::parse, 1, S::running},     {IsParse::cancelParse, 1, S::failed},
        {IsParse::parseFail, 1, S::failed},  {IsParse::parseSuccess, 1, S::none}, {std::nullopt, 1, S::none},
        {IsParse::parse, 0, S::none},        {IsParse::parseFail, 0, S::none},
    };
    for (const Case& c : cases) {
        ContentBean n = note(1, {}, QStringLiteral("textAndImage"));
        n.isParse = c.parse;
        n.isShowParseFail = c.showFail;
        EXPECT_EQ(ExtractContent::extractWidget(n), c.state) << int(c.parse.value_or(IsParse(-1))) << c.showFail;
        const QSize size = ExtractContent::size(n, 400);
        EXPECT_EQ(size.isEmpty(), c.state == S::none);
        // The running card has a fixed size whatever width is offered, here 400.
        if (c.state == S::running) {
            EXPECT_EQ(size, ExtractContent::kRunningSize);
        }
    }
}

// On the list: the failed strip's close icon closes it for good (also after
// the page reads its notes again), its retry asks the server, the running
// card's cancel asks first; offline both answers are refusals.
TEST_F(ExtractionViewsTest, TheStripsPartsCloseRetryAndCancelOnTheList) {
    storeExtraction(1, IsParse::parseFail);
    storeExtraction(2, IsParse::parse);
    storeExtraction(3, IsParse::cancelParse);
    // The notes are stored before the page reads them, and the page reads them before the list is
    // laid out.
    page->refreshPage();
    showList();
    for (int n : {1, 3}) EXPECT_EQ(geometryOf(n).parts.tile, CardTile::extraction);
    EXPECT_EQ(geometryOf(2).tile.size(), ExtractContent::kRunningSize);

    const QPoint close = partPoint(1, ExtractContent::Part::dismiss);
    // Without this check a missing close icon would send the click outside the list, and the later
    // failures would hide the cause.
    ASSERT_NE(close, QPoint(-1, -1));
    clickList(close);
    EXPECT_EQ(storedNote(1).isShowParseFail, 0);
    EXPECT_TRUE(geometryOf(1).tile.isEmpty());
    // Reading from the database again shows that the closing was stored and not just applied to
    // the displayed note.
    page->refreshPage();
    settle();
    EXPECT_TRUE(geometryOf(1).tile.isEmpty()) << "stays closed";
    // Closing hides the strip but leaves the extraction state as it was.
    EXPECT_EQ(storedNote(1).isParse, IsParse::parseFail);

    // The page's own channel is not connected here: the server never answers.
    clickList(partPoint(3, ExtractContent::Part::retry));
    EXPECT_EQ(toasts, QStringList{"error:重新解析失败"});
    // The refused retry leaves a different state behind: the note was cancelled before and now
    // counts as failed.
    EXPECT_EQ(storedNote(3).isParse, IsParse::parseFail);

    toasts.clear();
    clickList(partPoint(2, ExtractContent::Part::cancel));
    AffirmDialogWidget* confirm = nullptr;
    // The confirm dialog is itself an overlay entry, so it is found by casting the entries;
    // entryOf would search only below them.
    for (QWidget* e : host->entries())
        if (auto* d = qobject_cast<AffirmDialogWidget*>(e)) confirm = d;
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(toasts.isEmpty()) << "nothing before the user confirms";
    confirm->confirmButton()->click();
    settle();
    EXPECT_EQ(toasts, QStringList{"error:取消解析失败"});
    EXPECT_EQ(storedNote(2).isParse, IsParse::parse);
    EXPECT_EQ(geometryOf(2).tile.size(), ExtractContent::kRunningSize) << "the running card stays";
}

// With PARVOK_SCREENSHOT_DIR set: the dialog, and the running and failed strips.
TEST_F(ExtractionViewsTest, ScreenshotsOfTheDialogAndTheStrips) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    openWindow(760, 560);
    GetVideoAndVoice* dialog = openDialog();
    settle();
    window->grab().save(QDir(dir).filePath(QStringLiteral("extraction-dialog.png")));
    dialog->field()->setPlainText(QStringLiteral("看看这个 https://www.bilibili.com/video/BV1xx411c7mD"));
    // The fake channel is left unanswered, so the dialog stays busy for the next picture.
    tap(dialog->extractButton());
    // A widget gets keyboard focus only in the active window, so the window is activated before
    // the field is focused.
    QApplication::setActiveWindow(window.get());
    dialog->field()->setFocus();
    settle();
    window->grab().save(QDir(dir).filePath(QStringLiteral("extraction-dialog-busy.png")));
    // Dropping the window makes showList open a new one at its own size instead of adding the list
    // below the dialog's window.
    window.reset();
    settle();

    storeExtraction(1, IsParse::parse, 1, QStringLiteral("看看这个 "));
    storeExtraction(2, IsParse::parseFail, 1, QStringLiteral("这个链接提取失败了 "), QStringLiteral("https://v.douyin.com/abc123/"));
    storeExtraction(3, IsParse::cancelParse, 1, QStringLiteral("取消了的提取 "), QStringLiteral("https://mp.weixin.qq.com/s/xyz"));
    page->refreshPage();
    showList(600, 560);
    list->scrollToNewest();
    settle();
    list->grab().save(QDir(dir).filePath(QStringLiteral("extraction-strips.png")));
}

}  // namespace
