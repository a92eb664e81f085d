#pragma once

#include "platform/mpv_player.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
class QLabel;
class QSlider;
class MpvBarButton;

// The control bar of a video: play and pause, a seek bar, the time as
// "position / duration", mute and volume, and full screen. Every control is
// a property of the player; the bar follows what the player reports.
class MpvControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    MpvControlBar(MpvPlayer* player, QWidget* parent = nullptr);

    MpvBarButton* playButton() const { return m_play; }
    MpvBarButton* muteButton() const { return m_mute; }
    MpvBarButton* fullScreenButton() const { return m_fullScreen; }
    QSlider* seekBar() const { return m_seek; }
    QSlider* volumeBar() const { return m_volume; }
    QLabel* timeLabel() const { return m_time; }

    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString formatTime(double seconds);

Q_SIGNALS:
    void fullScreenToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showTime();

    QPointer<MpvPlayer> m_player;
    MpvBarButton* m_play;
    QSlider* m_seek;
    QLabel* m_time;
    MpvBarButton* m_mute;
    QSlider* m_volume;
    MpvBarButton* m_fullScreen;
};

// A player's picture, fitted inside on black, with the control bar over its
// lower edge. A click on the picture plays or pauses, a double click or the
// bar's button switches full screen (the view becomes a window of its own
// over the whole screen, and Escape or the button brings it back). Presses
// on the view are taken, so a dialog around it stays open.
class MpvVideoWidget : public QWidget {
    Q_OBJECT
public:
    MpvVideoWidget(MpvPlayer* player, QWidget* parent = nullptr);
    ~MpvVideoWidget() override;

    MpvPlayer* player() const { return m_player; }
    MpvControlBar* controls() const { return m_bar; }
    bool isFullScreen() const { return m_fullScreen; }
    void setFullScreen(bool on);

Q_SIGNALS:
    void fullScreenChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeBar();

    QPointer<MpvPlayer> m_player;
    MpvControlBar* m_bar;
    bool m_fullScreen = false;
    QPointer<QWidget> m_home;  // where the view sits when not full screen
    QRect m_homeGeometry;
};

// A round-cornered glyph button of the bar, drawn by us.
class MpvBarButton : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { play, pause, volume, muted, fullScreen, leaveFullScreen };
    MpvBarButton(Glyph glyph, QWidget* parent = nullptr);
    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph);
    QSize sizeHint() const override { return {28, 28}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph m_glyph;
    bool m_hover = false;
    bool m_pressed = false;
};
