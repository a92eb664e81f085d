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

class RecorderPanelTest : public test::VoiceTest {
protected:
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
    EXPECT_EQ(log->calls, QStringList{"start"});

    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, panel->startRect().center());
    EXPECT_EQ(c->recordingState.value(), 2) << "the pause button";
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, panel->continueRect().center());
    EXPECT_EQ(c->recordingState.value(), 1);
    EXPECT_EQ(log->calls.last(), QStringLiteral("resume"));

    QTest::mouseMove(panel.get(), panel->closeRect().center());
    EXPECT_TRUE(c->closeHover.value());
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, panel->closeRect().center());
    EXPECT_EQ(events, QStringList{"close"});

    panel.reset();
    EXPECT_EQ(ServiceRegistry::find<SoundRecordController>(), nullptr);
    EXPECT_EQ(log->calls.mid(log->calls.size() - 2), (QStringList{"stop", "dispose"}));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(RecorderPanelTest, ScreenshotOfTheThreeStates) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF5, 0xF7));
    window.setPalette(palette);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QList<SoundRecordWidget*> panels;
    for (int i = 0; i < 3; ++i) {
        SoundRecordCallbacks cb;
        auto* panel = new SoundRecordWidget(cb, &window, makeController());
        column->addWidget(panel);
        panels << panel;
    }
    window.resize(560, 16 * 2 + 3 * SoundRecordWidget::kHeight + 2 * 12);
    window.show();
    QCoreApplication::processEvents();
    // Recording for 1 min 12 s (the wave half-way through a step), paused
    // at 2 min 5 s, and idle.
    clock->clock.advance(72'000 + SoundRecordWidget::kWaveStepMs * 3);
    panels[1]->controller()->tapPause();
    panels[2]->controller()->tapPause();
    panels[2]->controller()->recordingState.set(0);
    Q_EMIT panels[2]->controller()->updated();
    panels[1]->controller()->accumulatedSeconds = 125;
    panels[1]->controller()->elapsedLabel.set(SoundRecordController::formatElapsed(125));
    panels[0]->controller()->closeHover.set(false);
    QCoreApplication::processEvents();
    QDir().mkpath(dir);
    ASSERT_TRUE(window.grab().save(QDir(dir).filePath(QStringLiteral("voice-recorder.png"))));
}

}  // namespace
