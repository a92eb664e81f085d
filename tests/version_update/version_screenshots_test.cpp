// With PARVOK_SCREENSHOT_DIR set: the optional offer and the download in
// progress, written as version-dialog.png and updating-dialog.png.
#include "version_fixture.h"

#include "config/global.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "app/download_update_helper.h"
#include "platform/ui/window_buttons.h"
#include "widget/overlay_host.h"
#include "widget/dialog/update_version_dialog.h"
#include "widget/dialog/updating_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Runs only when the output folder is given. The window is built on the plain data-root fixture,
// because the dialogs are filled by hand and need no server.
class VersionScreenshotsTest : public test::DataRootTest {
protected:
    void SetUp() override {
        dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
        if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
        DataRootTest::SetUp();
        window = std::make_unique<QWidget>();
        QPalette palette = window->palette();
        // A fixed background colour keeps the pictures independent of the desktop's palette.
        palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF8));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->resize(1000, 680);
        OverlayHost::attach(window.get());
        window->show();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped. In that case the base was never set
        // up, so it must not be torn down either.
        if (dir.isEmpty()) return;
        window.reset();
        DataRootTest::TearDown();
    }
    void save(const char* name) {
        // Pending layout and paint events have to run first, or the grab could show the dialog
        // before it is laid out. The folder must already exist, since saving a pixmap does not
        // create it; a failed save fails the test.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
    }

    QString dir;
    std::unique_ptr<QWidget> window;
};

TEST_F(VersionScreenshotsTest, TheOfferAndTheProgress) {
    UpdateVersionDialog::Options offer;
    offer.latestVersion = QStringLiteral("1.3.0");
    offer.currentVersion = QStringLiteral("1.2.3");
    // Later lines begin with a line break, just as splitChangeBlog leaves them.
    offer.lines = {QStringLiteral("新增语音笔记，录音后自动转成文字"), QStringLiteral("\n标签栏支持拖动排序"),
                   QStringLiteral("\n修复离线时新建的笔记偶尔不同步的问题"), QStringLiteral("\n提升十万条笔记时的滚动速度")};
    auto* dialog = new UpdateVersionDialog(OverlayHost::of(window.get()), offer);
    dialog->open();
    save("version-dialog.png");
    dialog->pop();
    // Lets the closing of the first dialog finish, so it does not show behind the second one.
    QCoreApplication::processEvents();

    auto* progress = new UpdatingDialog(OverlayHost::of(window.get()), {});
    progress->start();
    // The dialog takes its progress from the event bus, so one event with 0.42 stands in for a
    // running download.
    EventBus::instance().emit(DownloadUpdateHelper::kProgressEvent, 0.42);
    save("updating-dialog.png");
}

// Over the dialog's dark barrier the minimise and close buttons are drawn
// solid white, as working buttons, not as the style's faint outlines.
TEST(UpdatingDialogLookTest, TheCaptionButtonsReadAsEnabledOverTheBarrier) {
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF8));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1000, 680);
    OverlayHost::attach(&window);
    window.show();
    auto* dialog = new UpdatingDialog(OverlayHost::of(&window), {});
    dialog->start();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    for (QPushButton* button : {dialog->windowButtons()->minimiseButton(), dialog->windowButtons()->closeButton()}) {
        ASSERT_TRUE(button->isEnabled());
        // The button's rectangle is translated into window coordinates, because the pixels are
        // read from a picture of the whole window.
        const QRect area(button->mapTo(&window, QPoint()), button->size());
        int brightest = 0, bright = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int g = qGray(shot.pixel(x, y));
                brightest = qMax(brightest, g);
                // Two measures work together: the brightest pixel must exceed 240, so the glyph is
                // close to pure white, and at least seven pixels must exceed 200, so one stray
                // bright pixel is not enough.
                bright += g > 200 ? 1 : 0;
            }
        EXPECT_GT(brightest, 240) << button->toolTip().toStdString();
        EXPECT_GT(bright, 6) << button->toolTip().toStdString();
    }
    dialog->pop();
}

// The change lines stand evenly apart: the gap from one line's text to the
// next is the same whether a line wraps or not, and a one-line text is as
// high as one line.
TEST(UpdateVersionDialogLookTest, TheChangeLinesAreEvenlySpaced) {
    QWidget window;
    window.resize(1540, 900);
    OverlayHost::attach(&window);
    window.show();
    UpdateVersionDialog::Options offer;
    offer.latestVersion = QStringLiteral("1.3.0");
    offer.currentVersion = QStringLiteral("1.0.0");
    offer.lines = {QStringLiteral("新增语音笔记，录音后自动转成文字"),
                   QStringLiteral("\nAI 助手可以回答笔记里的问题，还会列出相关的笔记，方便回看和整理"),
                   QStringLiteral("\n标签栏支持拖动排序")};
    auto* dialog = new UpdateVersionDialog(OverlayHost::of(&window), offer);
    dialog->open();
    QCoreApplication::processEvents();
    auto* scroll = dialog->box()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QList<QLabel*> lines;
    for (QLabel* l : scroll->widget()->findChildren<QLabel*>()) lines << l;
    ASSERT_EQ(lines.size(), 3);
    // findChildren follows the object tree and not the screen, so the labels are sorted by their
    // top edge. Only then do the indexes below mean first, second and third line.
    std::sort(lines.begin(), lines.end(), [&](QLabel* a, QLabel* b) {
        return a->mapTo(scroll->widget(), QPoint()).y() < b->mapTo(scroll->widget(), QPoint()).y();
    });
    const int oneLine = QFontMetrics(lines[0]->font()).lineSpacing();
    QList<int> gaps;
    // A gap runs from the bottom of one label to the top of the next. With a label at 0 that is 20
    // high and the next at 30, it is 10. A label taller than its text would hide extra space
    // inside itself, which is why the heights are checked as well.
    for (int i = 0; i + 1 < lines.size(); ++i)
        gaps << lines[i + 1]->mapTo(scroll->widget(), QPoint()).y() -
                    (lines[i]->mapTo(scroll->widget(), QPoint()).y() + lines[i]->height());
    EXPECT_EQ(gaps[0], 10);
    EXPECT_EQ(gaps[1], 10);
    // Two pixels of tolerance allow for rounding in the label's height; a second line would exceed
    // it by far.
    EXPECT_LE(lines[0]->height(), oneLine + 2) << "a one-line text is one line high";
    EXPECT_LE(lines[2]->height(), oneLine + 2);
    EXPECT_GE(lines[1]->height(), 2 * oneLine - 2) << "the long line wraps";
    dialog->pop();
}

}  // namespace
