// With PARVOK_SCREENSHOT_DIR set: voice cards in the notes list, one per
// transcription state, a polished one and a failed polish.
#include "voice_card_fixture.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace test {
namespace {

// Puts the cards in a real ContentList inside a window, so the delegate, the model and the card
// layout work together as in the application. A test fills the page's list, calls show() and then
// works on `view`, which the window owns.
class VoiceListTest : public VoiceCardTest {
protected:
    // The window goes first, and with it the list view that was given the page and the list's view
    // model; the base fixture is torn down only after that.
    void TearDown() override {
        window.reset();
        settle();
        VoiceCardTest::TearDown();
    }
    // The first settle() lets the rows be laid out before the scroll to the newest note, and the
    // second lets the scroll take effect before a test reads positions. Without margins the list
    // fills the whole window.
    void show(int width, int height) {
        window = std::make_unique<QWidget>();
        OverlayHost::attach(window.get());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        view = new ContentList(page, listVm, {}, window.get());
        column->addWidget(view);
        window->resize(width, height);
        window->show();
        settle();
        view->scrollToNewest();
        settle();
    }
    QList<ContentBean> states() {
        ContentBean none = voiceNote(1, QString(), 2);
        ContentBean converting = voiceNote(2, QString(), 18);
        converting.isTranslationText = TransTexting::transTexting;
        ContentBean failed = voiceNote(3, QString(), 25);
        failed.isTranslationText = TransTexting::transTextFail;
        ContentBean done = voiceNote(4, QStringLiteral("明天上午十点和设计组对一下首页的改版方案，记得带上上周的用户反馈。"), 40);
        ContentBean polished = voiceNote(5, QStringLiteral("明天上午十点与设计组讨论首页改版方案，并带上上周的用户反馈。"), 12);
        polished.attr = QJsonObject{{"isPolishSuccess", true}};
        polished.polishStateCode = 2;
        ContentBean error = voiceNote(6, QStringLiteral("这是一段润色失败的转写"), 6);
        error.polishStateCode = 3;
        QList<ContentBean> all{error, polished, done, failed, converting, none};
        // Times fall by ten minutes per entry, so the order of creation is fixed: the failed
        // polish is the newest at 1'765'800'000, and the note without a text, at i = 5, is 3000
        // seconds older.
        for (int i = 0; i < all.size(); ++i) all[i].createTime = 1'765'800'000 - i * 600;
        return all;
    }
    std::unique_ptr<QWidget> window;
    ContentList* view = nullptr;
};

// The painted cards take their height from the tile: hiding a text through
// the list's pointer makes its row shorter.
TEST_F(VoiceListTest, TheListPaintsVoiceCardsAndFollowsTheirHeight) {
    list(states());
    show(720, 1400);
    // The row is looked up by the note's key, as its position depends on how the model orders the
    // notes. It is looked up again after the tap for the same reason.
    const QModelIndex index = view->noteModel()->index(view->noteModel()->rowOf(key(4)));
    ASSERT_TRUE(index.isValid());
    const int tall = view->visualRect(index).height();
    const CustomCard::Geometry g = view->noteDelegate()->geometry(index, view->visualRect(index));
    ASSERT_EQ(g.parts.tile, CardTile::voice);
    // The layout is asked for at the tile's own width, since the text wraps by width and another
    // value would give other chip positions and another text height.
    const VoiceContainerWidegt::Layout l = cards().layoutOf(listed(4), g.tile.width());
    ASSERT_FALSE(l.transcript.isEmpty());
    EXPECT_TRUE(cards().isShown(listed(4))) << "painted in the list";
    QPoint toggle;
    // Chip rectangles count from the tile's corner, so the tile's position is added to get a point
    // in the viewport. If no chip matches, the point stays null and the check below stops the
    // test.
    for (const VoiceContainerWidegt::Chip& c : l.chips)
        if (c.part == VoiceContainerWidegt::Part::toggleText) toggle = g.tile.topLeft() + c.rect.center();
    ASSERT_FALSE(toggle.isNull());
    // The press lists the left button as held, while the release lists none, as Qt reports a real
    // click. Both go to the viewport, which is where an item view takes its mouse events.
    QMouseEvent press(QEvent::MouseButtonPress, toggle, view->viewport()->mapToGlobal(toggle), Qt::LeftButton,
                      Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, toggle, view->viewport()->mapToGlobal(toggle), Qt::LeftButton,
                        Qt::NoButton, {});
    QCoreApplication::sendEvent(view->viewport(), &press);
    QCoreApplication::sendEvent(view->viewport(), &release);
    settle();
    EXPECT_FALSE(cards().isShowText(listed(4)));
    const QModelIndex after = view->noteModel()->index(view->noteModel()->rowOf(key(4)));
    // The layout `l` was taken before the tap and still has the height of the text now hidden. The
    // row must lose exactly that height and the gap that went with it.
    EXPECT_EQ(view->visualRect(after).height(), tall - l.transcript.height() - VoiceContainerWidegt::kTextGap);
}

TEST_F(VoiceListTest, ScreenshotOfVoiceCardsInEachState) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    list(states());
    show(720, 1250);
    // Nothing is compared here; the list is only drawn into a picture for someone to look at.
    view->grab().save(QDir(dir).filePath(QStringLiteral("voice-cards.png")));
}

}  // namespace
}  // namespace test
