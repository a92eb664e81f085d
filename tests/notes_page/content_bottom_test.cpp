// The composer's bar over local notes: what typed characters do to the
// tag and note pop-ups and the tag marks, Enter and the send, the tag and
// quote buttons, the emoji pick, the height strip, the extraction tip and
// the picture strip.
#include "notes_list_fixture.h"

#include "note_test_data.h"

#include "app/app_service.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_bottom/composer_strip.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_bottom/content_bottom_state.h"
#include "pages/content/widget/content_bottom/send_button.h"
#include "db/db_manager.h"
#include "utils/app_storage_util.h"
#include "utils/toast_util.h"
#include "widget/quill_screen/cache_document.h"
#include "connectivity/connectivity_manager.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/overlay_host.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "utils/worker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

namespace {

using test::waitUntil;

TagList tag(qint64 id, const QString& name) { return test::listedTag(id, name); }

// SetUp opens no window. Each test calls open() itself, so it can first change the tags, store
// notes or clear a saved setting that the composer should meet when it is built.
class ComposerTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        // Notes made here wait offline; their sending is the controller's tests' business.
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        // The tests that press Return count on plain Enter being the send key, so the setting is
        // fixed here rather than taken as found.
        AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enter);
        // The names are picked for the filter: "ab" is contained in the first two, "cd" has
        // nothing in common with it, and "Ab" differs in case alone.
        page->tagList.setAndNotify({tag(1, "ab"), tag(2, "xab"), tag(3, "cd"), tag(4, "Ab")});
    }
    // The pop-ups are closed while the window still stands, then the window goes and takes the
    // composer with it, and the base fixture's parts go last.
    void TearDown() override {
        closeAll();
        window.reset();
        NotesListTest::TearDown();
    }
    // Both pop-ups are singletons that outlive a test's window. One left open would answer
    // isOpen() for the next step or the next test.
    static void closeAll() {
        TagHeaper::instance().clearTagsRes(true);
        NoteListHelper::instance().clearTagsRes(true);
    }
    // Registers the controller, then builds the composer at the bottom of a shown window. Tests
    // read the candidates and the video choice from bottomVm and drive the bar through composer.
    void open() {
        bottomVm = ContentBottomController::registerInstance();
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare height above the bar, which keeps the composer at the bottom
        // edge with room to grow upwards when its strip is dragged.
        box->addStretch(1);
        composer = new ContentBottom(window.get());
        box->addWidget(composer);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->setGeometry(screen.left() + 10, screen.top() + 10, 900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        editor()->setFocus();
    }
    MyQuillEditor* editor() const { return composer->editor(); }
    CustomQuillController* quill() const { return composer->state()->controller(); }
    QString text() const { return quill()->plainText(); }
    void type(const QString& keys) { QTest::keyClicks(editor(), keys); }
    // The "type" mark of each character of the plain text: 't' tagged, '.' not.
    QString marks() const {
        QString out;
        // Walks the delta run by run and writes one letter per UTF-16 unit, so the result is as
        // long as text(). A tagged "#ab" followed by a plain " \n" gives "ttt..".
        for (const QJsonValue& v : quill()->toDelta()) {
            const QJsonObject op = v.toObject();
            const QString insert = op.value("insert").toString();
            const bool tagged = op.value("attributes").toObject().value("type").toString() == "tag";
            out += QString(insert.size(), tagged ? QLatin1Char('t') : QLatin1Char('.'));
        }
        return out;
    }
    // Keeps the order in which the controller offers the tags, so a comparison with this list
    // checks the order as well as the choice.
    QStringList tagCandidates() const {
        QStringList out;
        for (const TagList& t : bottomVm->tagCandidates.value()) out << t.name;
        return out;
    }

    ContentBottomController* bottomVm = nullptr;
    std::unique_ptr<QWidget> window;
    // A child of window, so the pointer is good from open() until window is reset.
    ContentBottom* composer = nullptr;
};

TEST_F(ComposerTest, TypingAHashMarksTheTokenAndNarrowsTheTagsUntilABlankEndsIt) {
    open();
    type("#");
    EXPECT_TRUE(TagHeaper::instance().isOpen());
    EXPECT_EQ(tagCandidates(), (QStringList{"ab", "xab", "cd", "Ab"})) << "every tag, in the list's order";
    type("ab");
    // The token keeps its leading hash, while the filter compares only what follows it.
    EXPECT_EQ(composer->state()->tagHelper()->token, "#ab");
    EXPECT_EQ(tagCandidates(), (QStringList{"ab", "xab"})) << "contains, case-sensitive";
    // Four characters for three typed ones: the last is the newline that ends the document, and it
    // is never marked.
    EXPECT_EQ(marks(), "ttt.");
    type(" ");
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_TRUE(composer->state()->tagHelper()->token.isEmpty());
    type("x");
    EXPECT_EQ(text(), "#ab x\n");
    EXPECT_EQ(marks(), "ttt...") << "the blank and what follows are plain";

    // No match closes the pop-up but keeps the token.
    quill()->setDelta({});
    // No listed name contains "zz", so there is nothing to offer, yet the user is still inside a
    // tag that may be a new one.
    type("#zz");
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_EQ(composer->state()->tagHelper()->token, "#zz");
}

TEST_F(ComposerTest, AHashWithoutTagsOrASecondHashOpensNothing) {
    // Emptied before open(), so the composer never sees the fixture's four tags.
    page->tagList.setAndNotify({});
    open();
    type("#");
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_EQ(text(), "#\n") << "the hash stays as typed";

    // The list is filled while the composer stands. "#a" now has a match in "ab", so the closed
    // pop-up below is due to the second hash and not to a lack of tags.
    page->tagList.setAndNotify({tag(1, "ab")});
    quill()->setDelta({});
    type("#a#");
    EXPECT_FALSE(TagHeaper::instance().isOpen()) << "a second hash ends the tag";
    EXPECT_TRUE(composer->state()->tagHelper()->token.isEmpty());
}

// Ending a tag takes the mark from the blank only: a tag further on keeps it.
TEST_F(ComposerTest, EndingATagLeavesLaterTagsMarked) {
    open();
    // An empty first line to type in, with a tag already marked on the second line.
    quill()->setDelta({QJsonObject{{"insert", "\n"}},
                       QJsonObject{{"insert", "#later"}, {"attributes", QJsonObject{{"type", "tag"}}}},
                       QJsonObject{{"insert", "\n"}}});
    quill()->moveCursor(0);
    type("#ab ");
    EXPECT_EQ(text(), "#ab \n#later\n");
    // Three marks for "#ab", two dots for the blank and the first newline, six marks for "#later",
    // one dot for the last newline.
    EXPECT_EQ(marks(), "ttt..tttttt.");
}

TEST_F(ComposerTest, EnterTakesTheFirstTagWhileThePopUpOffersOneAndSendsOtherwise) {
    open();
    // Of the four names "ab" and "xab" contain a small "a"; "ab" comes first and is the one Enter
    // must take.
    type("#a");
    ASSERT_TRUE(TagHeaper::instance().isOpen());
    // An Enter that reaches the editor (the pop-up's own key handler let it
    // pass) takes the first candidate instead of sending.
    composer->state()->handleEnterPressed();
    // The typed "#a" is replaced, not added to, and a plain blank follows so that further typing
    // falls outside the tag.
    EXPECT_EQ(text(), "#ab \n");
    EXPECT_EQ(marks(), "ttt..");
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_TRUE(page->noteList.value().isEmpty());

    type("milk");
    // The pop-up is closed by now, so the same key that took a tag above sends the note.
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_EQ(page->noteList.value().size(), 1);
    QString sent;
    // A note's content is a list of runs, so the inserts are joined before the text is compared.
    for (const ContentItem& item : page->noteList.value().first().content) sent += item.insert;
    EXPECT_EQ(sent, "#ab milk\n");
    EXPECT_EQ(text(), "\n") << "a fresh document after the send";
}

TEST_F(ComposerTest, AnEmptySendMakesNoNoteAndTheTagViewGetsItsTagBack) {
    open();
    // The document is never quite empty: its closing newline remains, and that alone must not
    // count as a note.
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(page->noteList.value().isEmpty());
    EXPECT_EQ(text(), "\n");

    page->tagSelect(tag(3, "cd"));
    EXPECT_EQ(text(), "#cd \n") << "a chosen tag goes into an empty composer";
    // Clears the editor but not the chosen tag: the page is still in the view of "cd", which is
    // why the send below puts "#cd " back.
    quill()->setDelta({});
    composer->state()->sendData();
    EXPECT_TRUE(page->noteList.value().isEmpty());
    EXPECT_EQ(text(), "#cd \n");
}

// A send the database refuses loses nothing: the text stays in the editor
// and in the draft, no card appears, an error toast says so; once the
// database takes notes again the same Enter makes the note.
TEST_F(ComposerTest, ASendThatCannotBeStoredKeepsTheTextAndItsDraft) {
    QStringList errors;
    // The presenter writes into a local list by reference, so it is replaced by an empty one at
    // the end of the test.
    ToastUtil::setPresenter([&](ToastUtil::Kind kind, const QString& t) {
        if (kind == ToastUtil::Kind::error) errors << t;
    });
    // The trigger makes SQLite itself abort each insert into the note table, so the send fails in
    // the real storing path. Dropping it lets the same insert through again.
    const auto refuseNotes = [](bool on) {
        ASSERT_TRUE(DBManager::instance().outsideSql([on](db::Connection& c) {
            c.execute(on ? "CREATE TRIGGER refuse_notes BEFORE INSERT ON TABLE_NOTE_LIST BEGIN SELECT RAISE(ABORT, 'no'); END"
                         : "DROP TRIGGER refuse_notes");
        }));
    };
    open();
    QSignalSpy sent(composer->state(), &ContentBottomState::sent);
    refuseNotes(true);
    type("keep me");
    QTest::keyClick(editor(), Qt::Key_Return);
    QCoreApplication::processEvents();  // the turn ends: the draft is written

    EXPECT_EQ(errors, QStringList{ContentBottomController::kStoreFailed});
    EXPECT_TRUE(page->noteList.value().isEmpty());
    EXPECT_EQ(text(), "keep me\n");
    // The draft is compared as a whole delta, so lost attributes would show as well as lost text.
    EXPECT_EQ(AppStorageUtil::get(CacheDocument::kKey), QJsonValue(quill()->toDelta()));
    EXPECT_EQ(sent.count(), 0);

    refuseNotes(false);
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_EQ(page->noteList.value().size(), 1);
    QString stored;
    for (const ContentItem& item : page->noteList.value().first().content) stored += item.insert;
    EXPECT_EQ(stored, "keep me\n");
    EXPECT_EQ(text(), "\n");
    EXPECT_EQ(sent.count(), 1);
    // Still the one error of the first try: the second send added none.
    EXPECT_EQ(errors.size(), 1);
    ToastUtil::setPresenter({});
}

// Note texts can hold blanks, so unlike a tag's token this one runs on past them: "@ab" matches
// both notes, "@ab c" just the first.
TEST_F(ComposerTest, TheAtTokenKeepsOneSearchAcrossABlank) {
    storeNotes(1, 1, "ab c d");
    storeNotes(2, 2, "ab x");
    open();
    type("@");
    EXPECT_TRUE(NoteListHelper::instance().isOpen());
    type("ab");
    // The candidates arrive some time after the keys are typed, so the test waits for the list
    // instead of reading it at once.
    ASSERT_TRUE(waitUntil([&] { return bottomVm->noteCandidates.value().size() == 2; }));
    type(" ");
    EXPECT_FALSE(NoteListHelper::instance().isOpen()) << "a blank closes the pop-up";
    EXPECT_EQ(composer->state()->noteHelper()->token, "@ab") << "but the token stays open";
    type("c");
    EXPECT_EQ(composer->state()->noteHelper()->token, "@ab c");
    // The pop-up closed at the blank, so its opening again shows that the search for the longer
    // token has been answered.
    ASSERT_TRUE(waitUntil([&] { return NoteListHelper::instance().isOpen(); }));
    ASSERT_EQ(bottomVm->noteCandidates.value().size(), 1);
    EXPECT_EQ(bottomVm->noteCandidates.value().first().uniqueId, key(1));
}

// The send button sits at the window's right edge: its hover label turns
// to the button's left and shows whole, "Enter" and "Shift + Enter" alike.
TEST_F(ComposerTest, TheSendKeyLabelShowsWholeInsideTheWindow) {
    open();
    // The label's card is placed in this window's overlay. The mapping to window coordinates below
    // needs the card to be a descendant of the window.
    OverlayHost::attach(window.get());
    // The tip wraps the button as its parent widget, so the hover events go to the tip and not to
    // the button.
    auto* tip = qobject_cast<ExtendedToolTip*>(composer->sendButton()->parentWidget());
    ASSERT_NE(tip, nullptr);
    for (KeyboardSetType key : {KeyboardSetType::enter, KeyboardSetType::enterAndShift}) {
        AppService::to()->keyBoardSendDataType.set(key);
        const QPointF at = QPointF(tip->rect().center());
        QEnterEvent in(at, tip->mapTo(window.get(), at), tip->mapToGlobal(at));
        QCoreApplication::sendEvent(tip, &in);
        ASSERT_TRUE(tip->isShown());
        // Lets the pending layout and move events run, so that the geometry read below is the
        // final one.
        QCoreApplication::processEvents();
        QWidget* card = tip->cardEntry();
        auto* label = card->findChild<QLabel*>(QStringLiteral("selfTooltip"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), SendButton::tooltipText());
        const QRect shown(card->mapTo(window.get(), QPoint()), card->size());
        EXPECT_TRUE(window->rect().contains(shown)) << shown.x() << "," << shown.width();
        // Lying inside the window is not enough, as a squeezed label would too; the card must also
        // be at least as wide as its text.
        EXPECT_GE(shown.width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
        QEvent out(QEvent::Leave);
        QCoreApplication::sendEvent(tip, &out);
        // The hide delay runs on the manual clock, so advancing it by the full delay ends the wait
        // without real time passing.
        clock.clock.advance(ExtendedToolTip::kHideDelayMs);
        QCoreApplication::processEvents();
        // Deferred deletions are sent by hand, so the first key's card is gone before the second
        // round looks for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(tip->isShown());
    }
}

TEST_F(ComposerTest, TheTagAndQuoteButtonsTypeABlankAndTheMarker) {
    storeNotes(1, 1, "quoted");
    open();
    type("hi");
    QTest::mouseClick(composer->button("引用笔记"), Qt::LeftButton);
    EXPECT_EQ(text(), "hi @\n");
    EXPECT_TRUE(NoteListHelper::instance().isOpen());
    ASSERT_TRUE(waitUntil([&] { return bottomVm->noteCandidates.value().size() == 1; }));
    // Closed here so that the next isOpen() speaks for the tag button alone.
    closeAll();

    quill()->setDelta({});
    // The label is the lookup key and ends in a blank, which has to stay for the button to be
    // found.
    QTest::mouseClick(composer->button("选择标签 "), Qt::LeftButton);
    // The blank is typed even into an empty document, in front of the marker.
    EXPECT_EQ(text(), " #\n");
    EXPECT_TRUE(TagHeaper::instance().isOpen());
    closeAll();

    // With a range selected only the focus changes.
    quill()->setDelta({QJsonObject{{"insert", "word\n"}}});
    quill()->updateSelection({0, 4});
    QTest::mouseClick(composer->button("选择标签 "), Qt::LeftButton);
    EXPECT_EQ(text(), "word\n");
}

TEST_F(ComposerTest, AnEmojiIsTypedAtTheCaretAndTheCaretGoesBehindIt) {
    open();
    type("ab");
    quill()->moveCursor(1);
    composer->state()->insertEmoji(QStringLiteral("\U0001F600"));
    EXPECT_EQ(text(), QStringLiteral("a\U0001F600b\n"));
    // The caret stood at 1 and the emoji is a surrogate pair, so it lands at 1 + 2 = 3, in front
    // of the "b".
    EXPECT_EQ(quill()->selection(), (QuillSelection{3, 3})) << "two code units";
}

TEST_F(ComposerTest, TheHeightStaysWithin240And400AndIsStoredAtTheDragsEnd) {
    // A negative drag is upwards and makes the bar taller. 240 + 500 is cut to 400, 300 - 500 is
    // raised to 240, a stored 1000 starts at 400 and then loses 30, and a stored 100 starts at 240
    // and gains 50.
    const struct {
        QJsonValue stored;
        double atStart;
        double drag;
        double after;
    } cases[] = {
        {QJsonValue(), 240, -500, 400},
        {300.0, 300, 500, 240},
        {1000.0, 400, 30, 370},
        {100.0, 240, -50, 290},
    };
    for (const auto& c : cases) {
        if (c.stored.isNull()) AppStorageUtil::remove(ContentBottomState::kHeightKey);
        else AppStorageUtil::put(ContentBottomState::kHeightKey, c.stored);
        // A new state for each row, because the stored height is what it starts from.
        ContentBottomState state(nullptr);
        EXPECT_EQ(state.height(), c.atStart);
        EXPECT_EQ(state.dragHeight(c.drag), c.after);
        state.storeHeight();
        EXPECT_EQ(AppStorageUtil::getDouble(ContentBottomState::kHeightKey, 0), c.after);
    }

    // Through the strip itself: dragging up 500 px makes the bar 400 high.
    AppStorageUtil::remove(ContentBottomState::kHeightKey);
    open();
    QWidget* strip = composer->dragStrip();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(10, 2));
    // Built by hand to carry the held left button. The press was at y = 2, so y = -498 is 500 px
    // higher; from 240 the bar can use just 160 of them.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, -498), strip->mapToGlobal(QPointF(10, -498)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(10, -498));
    EXPECT_EQ(composer->height(), 400);
    EXPECT_EQ(AppStorageUtil::getDouble(ContentBottomState::kHeightKey, 0), 400);
}

TEST_F(ComposerTest, TheLinkButtonAsksForTheDialogAndTheTipGoesForGood) {
    // With no stored answer the tip counts as not yet dismissed.
    AppStorageUtil::remove(ContentBottomState::kTipKey);
    open();
    ASSERT_NE(composer->extractTip(), nullptr);
    EXPECT_TRUE(composer->extractTip()->isVisible());
    QSignalSpy asked(bottomVm, &ContentBottomController::linkDialogRequested);
    QTest::mouseClick(composer->button("提取音视频和文章"), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1);
    // The fallback is true, so this passes only if the click really stored false.
    EXPECT_FALSE(AppStorageUtil::getBool(ContentBottomState::kTipKey, true));
    EXPECT_TRUE(waitUntil([&] { return composer->extractTip() == nullptr; }));

    // A second state stands for the next start: it reads the stored flag and no longer offers the
    // tip.
    ContentBottomState again(nullptr);
    EXPECT_FALSE(again.showExtractTip());
}

TEST_F(ComposerTest, TheStripShowsWaitingPicturesAndRemovingAVideosThumbnailEndsTheChoice) {
    open();
    EXPECT_FALSE(composer->strip()->isVisible());
    // The video's path lives in the controller, while its thumbnail is an ordinary entry of the
    // page's picked images. Removing that entry has to clear both, or a video would stay chosen
    // with nothing to show for it.
    bottomVm->setVideoSelected(true, root() + "/clip.mp4");
    page->pickedImages.set({QStringLiteral("assets/ic_videoFail.png")});
    EXPECT_TRUE(composer->strip()->isVisible());
    EXPECT_EQ(composer->strip()->paths(), QStringList{"assets/ic_videoFail.png"});
    composer->state()->removeStripEntry(0);
    EXPECT_FALSE(bottomVm->isVideoSelected());
    EXPECT_TRUE(bottomVm->videoPath().isEmpty());
    EXPECT_TRUE(page->pickedImages.value().isEmpty());
    EXPECT_FALSE(composer->strip()->isVisible());
}

// A strip thumbnail is decoded off the UI thread, to the square it fills:
// the middle of a wide picture, the application's own picture by its name,
// nothing for a link or a file that cannot be read; an answer for an entry
// already gone is dropped.
TEST_F(ComposerTest, StripThumbnailsAreDecodedLaterToTheirSquare) {
    QImage wide(400, 200, QImage::Format_RGB32);
    // Red with a blue band at x 150 to 249. The centred 200 px square covers x 100 to 299, so blue
    // fills its middle half and red a quarter on each side.
    wide.fill(Qt::red);
    for (int x = 150; x < 250; ++x)
        for (int y = 0; y < 200; ++y) wide.setPixelColor(x, y, Qt::blue);
    const QString file = root() + QStringLiteral("/wide.png");
    ASSERT_TRUE(wide.save(file));
    // An invalid middle colour means that the row checks the size but no pixels.
    const struct {
        QString path;
        bool shown;
        QColor middle;
    } cases[] = {{file, true, Qt::blue},
                 {QStringLiteral("assets/ic_videoFail.png"), true, QColor()},
                 {QStringLiteral("https://x/a.png"), false, QColor()},
                 {root() + QStringLiteral("/gone.png"), false, QColor()}};
    for (const auto& c : cases) {
        QObject context;
        // The optional tells "no answer yet" from an answer with a null pixmap, which is how a
        // picture that cannot be shown is reported.
        std::optional<QPixmap> answer;
        ComposerStrip::loadThumbnail(c.path, ComposerStrip::kThumb, &context, [&](const QPixmap& p) { answer = p; });
        EXPECT_FALSE(answer) << "not on the calling turn: " << c.path.toStdString();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << c.path.toStdString();
        EXPECT_EQ(!answer->isNull(), c.shown) << c.path.toStdString();
        if (!c.shown) continue;
        EXPECT_EQ(answer->size(), QSize(ComposerStrip::kThumb, ComposerStrip::kThumb)) << c.path.toStdString();
        if (c.middle.isValid()) {
            const QImage image = answer->toImage();
            EXPECT_EQ(image.pixelColor(20, 20), c.middle) << "the square's middle";
            EXPECT_EQ(image.pixelColor(2, 20), QColor(Qt::red)) << "its sides";
        }
    }
    bool called = false;
    {
        // The context dies at the end of the block, right after the request, as a strip entry
        // removed during decoding would.
        QObject gone;
        ComposerStrip::loadThumbnail(file, ComposerStrip::kThumb, &gone, [&](const QPixmap&) { called = true; });
    }
    // Both steps are needed before the check: the worker has to finish, and any answer it queued
    // has to get its turn. Otherwise an uncalled callback could just mean that it was too early.
    workerPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
