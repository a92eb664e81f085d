#pragma once

#include "pages/content/widget/sound_record/sound_record_controller.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

class AppTimer;

// The voice recorder's panel: 80 px high, white with rounded corners. On
// the left the elapsed time over a wave (moving while recording); on the
// right, 160 px wide, the control of the state: the start button (idle),
// the red pause button (recording), or "继续录音" and "发送" (paused); the
// close icon at the top right. Creating it registers its controller and
// starts recording; destroying it disposes the controller and removes it.
class SoundRecordWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kControlWidth = 160;
    static constexpr int kWaveHeight = 30;
    static constexpr int kWaveStepMs = 120;

    // `controller` null: a new one on the system's microphone.
    explicit SoundRecordWidget(SoundRecordCallbacks callbacks, QWidget* parent = nullptr,
                               std::unique_ptr<SoundRecordController> controller = {});
    ~SoundRecordWidget() override;

    SoundRecordController* controller() const { return m_controller; }

    // Where the controls lie, for the taps (and tests).
    QRect closeRect() const;
    QRect startRect() const;   // state 0, and the pause button of state 1
    QRect continueRect() const;
    QRect sendRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintWave(QPainter& p, const QRect& area) const;
    void paintControls(QPainter& p) const;
    void followWave();

    QPointer<SoundRecordController> m_controller;
    SoundRecordCallbacks m_callbacks;
    std::unique_ptr<AppTimer> m_waveTimer;
    int m_wavePhase = 0;
};
