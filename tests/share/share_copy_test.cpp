// Copying the picture and the dialog around it.
#include "share_fixture.h"

#include "pages/content/widget/share_helper.h"
#include "utils/service_registry.h"
#include "widget/common/show_base_page.h"
#include "widget/common/text_button.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace test {
namespace {

TEST_F(ShareTest, CopyingPutsThePngOnTheClipboard) {
    open(textNote(QStringLiteral("复制这条")));
    QClipboard* board = QGuiApplication::clipboard();
    // Emptied first, so that the PNG found later can only have come from this copy.
    board->clear();
    bool done = false;
    ShareHelper::copyImageToClipboard(page->sheet(), page, [&] { done = true; });
    // The copy finishes through its callback, so the clipboard is read only once that has run.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const QMimeData* data = board->mimeData();
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    // 1125 is the 375 px area at three pixels per point. The clipboard must also offer the data as
    // a plain image, for programs that do not ask for PNG.
    EXPECT_EQ(decode(data->data(QStringLiteral("image/png"))).width(), 1125);
    EXPECT_TRUE(data->hasImage());
    EXPECT_EQ(toasts, QStringList{ShareHelper::kCopied});
    EXPECT_EQ(countPoints(PointActionType::imageCopy), 1);
    EXPECT_EQ(countPoints(PointActionType::shareWechat), 1);
}

TEST_F(ShareTest, ADoubleClickOnCopyCopiesOnce) {
    open(textNote(QStringLiteral("x")));
    QClipboard* board = QGuiApplication::clipboard();
    int writes = 0;
    QObject::connect(board, &QClipboard::dataChanged, page, [&] { ++writes; });
    page->copyButton()->click();
    // The clock has not been moved between the two clicks, so the second falls within the first
    // one's guard time and must be dropped.
    page->copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return countPoints(PointActionType::shareWechat) >= 1; }));
    // One more turn of the event loop gives a wrongly accepted second copy the chance to show up
    // in the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(countPoints(PointActionType::imageCopy), 1);
    // Once the clock has moved on by 1000, a click counts as a new one and writes again.
    clock.clock.advance(1000);
    page->copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return countPoints(PointActionType::shareWechat) == 2; }));
    EXPECT_EQ(writes, 2);
}

TEST_F(ShareTest, TheCardsShareOpensTheDialogAndItsCloseIconEndsIt) {
    window = std::make_unique<QWidget>();
    OverlayHost::attach(window.get());
    window->resize(1200, 800);
    window->show();
    // The helper has to be registered before the lookup below can find it.
    ShareHelper::registerInstance();
    ServiceRegistry::find<ShareHelper>()->showSharePage(textNote(QStringLiteral("x")), window.get());
    QCoreApplication::processEvents();
    auto* shown = window->findChild<SharePage*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width(), SharePage::kWidth);
    EXPECT_GE(shown->height(), SharePage::kMinHeight);
    EXPECT_LE(shown->height(), SharePage::kMaxHeight);
    QStringList labels;
    for (QLabel* label : shown->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("分享笔记图片")));
    EXPECT_TRUE(labels.contains(QStringLiteral("复制笔记图片或下载后发送给好友")));
    EXPECT_EQ(shown->saveButton()->text(), QStringLiteral("下载图片"));
    EXPECT_EQ(shown->copyButton()->text(), QStringLiteral("复制图片"));
    // The guarded pointer turns null when the page is destroyed, so the wait proves that the close
    // icon deletes the dialog and does not merely hide it.
    QPointer<SharePage> guard(shown);
    QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

}  // namespace
}  // namespace test
