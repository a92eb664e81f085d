// The recorder's panel: its controls forward to the controller, it owns the
// registered controller while shown, and (with PARVOK_SCREENSHOT_DIR set)
// a picture of its three states.
#include "voice_fixture.h"

#include "pages/content/widget/sound_record/sound_record_widget.h"
#include "utils/service_registry.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The tests drive a real panel through mouse events, then read what reached its controller and the
// close callback.
class RecorderPanelTest : public test::VoiceTest {
protected:
    // The close callback captures the fixture and appends to its events, so the panel must be
    // destroyed before the test ends. Returning a unique_ptr lets a test choose that moment.
    std::unique_ptr<SoundRecordWidget> makePanel() {
        SoundRecordCallbacks cb;
        cb.close = [this] { events << QStringLiteral("close"); };
        auto panel = std::make_unique<SoundRecordWidget>(cb, nullptr, makeController());
        panel->resize(520, SoundRecordWidget::kHeight);
        panel->show();
        QCoreApplication::processEvents();  // the panel starts recording once in place
        return panel;
    }
};

TEST_F(RecorderPanelTest, TheControlsOfEachStateDriveTheControllerItRegistered) {
    auto panel = makePanel();
    SoundRecordController* c = panel->controller();
    EXPECT_EQ(ServiceRegistry::find<SoundRecordController>(), c);
    // No click has happened yet: the single start comes from the event loop run inside
    // makePanel().
    EXPECT_EQ(log->calls, QStringList{"start"});

    // Clicks aim at the rectangles the panel reports, so moving a button does not break the test.
    // State 1 is recording and 2 is paused.
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, panel->startRect().center());
    EXPECT_EQ(c->recordingState.value(), 2) << "the pause button";
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, panel->continueRect().center());
    EXPECT_EQ(c->recordingState.value(), 1);
    EXPECT_EQ(log->calls.last(), QStringLiteral("resume"));

    QTest::mouseMove(panel.get(), panel->closeRect().center());
    EXPECT_TRUE(c->closeHover.value());
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, panel->closeRect().center());
    EXPECT_EQ(events, QStringList{"close"});

    // Destroying the panel unregisters the controller, so c must not be used after this line.
    // Comparing the last two log entries checks that the recorder stops before it is disposed,
    // whatever was logged earlier.
    panel.reset();
    EXPECT_EQ(ServiceRegistry::find<SoundRecordController>(), nullptr);
    EXPECT_EQ(log->calls.mid(log->calls.size() - 2), (QStringList{"stop", "dispose"}));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(RecorderPanelTest, ScreenshotOfTheThreeStates) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    // One panel (and controller) at a time, as on the page: recording for
    // 1 min 12 s with the wave part-way, paused at 2 min 5 s, and idle.
    QList<QPixmap> shots;
    for (int state : {1, 2, 0}) {
        auto panel = makePanel();
        SoundRecordController* c = panel->controller();
        clock->clock.advance(72'000 + SoundRecordWidget::kWaveStepMs * 3);
        if (state == 2) {
            // The pause comes before the fixed time is written. The seconds and the label are set
            // separately, both from 125, which is 2 min 5 s.
            c->tapPause();
            c->accumulatedSeconds = 125;
            c->elapsedLabel.set(SoundRecordController::formatElapsed(125));
        } else if (state == 0) {
            c->tapPause();
            c->resetPage();
        }
        // Pending updates are handled before the grab, so the picture shows the state just set.
        QCoreApplication::processEvents();
        shots << panel->grab();
    }
    const int gap = 12, margin = 16;
    // A grabbed pixmap is measured in device pixels. At a ratio of 2, a panel 520 wide gives a
    // pixmap 1040 wide, and the division brings it back to 520 for the layout below.
    const QSize panelSize = shots.first().size() / shots.first().devicePixelRatio();
    // The height holds three panels, the two gaps between them and a margin at both ends. A panel
    // 520 wide makes an image 552 wide.
    QImage image(panelSize.width() + 2 * margin, 3 * panelSize.height() + 2 * gap + 2 * margin, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF5, 0xF7));
    QPainter p(&image);
    for (int i = 0; i < shots.size(); ++i)
        p.drawPixmap(QRect(QPoint(margin, margin + i * (panelSize.height() + gap)), panelSize), shots.at(i));
    // The painter must let go of the image before it is saved.
    p.end();
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(QDir(dir).filePath(QStringLiteral("voice-recorder.png"))));
}

}  // namespace
