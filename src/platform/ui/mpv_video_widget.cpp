/*
 * Shows the picture of an mpv player in a widget, lays a control bar over its lower edge and turns
 * clicks and keys into calls on the player. Buttons, sliders and keys call the player, and the
 * player's signals then bring glyphs, thumbs and the time text up to date. The view and the bar
 * hold the player weakly and test it before use, so both also work with no player. Full screen
 * moves the same widget out to a window of its own and later back to the remembered parent and
 * geometry.
 */
#include "platform/ui/mpv_video_widget.h"

#include "platform/mpv_player.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <cmath>

namespace {
constexpr int kSeekStepSeconds = 5;
const QColor kGlyph(0xFF, 0xFF, 0xFF);

const char* const kSliderStyle =
    "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,70); border-radius: 2px; }"
    "QSlider::sub-page:horizontal { background: #23B26D; border-radius: 2px; }"
    "QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0; border-radius: 6px; background: white; }";

QSlider* makeSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setStyleSheet(QString::fromLatin1(kSliderStyle));
    // Without focus of its own a slider leaves Space and the arrow keys to the video view, which
    // handles them in keyPressEvent.
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setCursor(Qt::PointingHandCursor);
    return slider;
}

void drawPlay(QPainter& p, const QRectF& r) {
    QPainterPath path;
    // The points are fractions of the button's rectangle: at 28 by 28 the upright edge lies at x
    // 8.4 from y 6.16 to 21.84, and the tip at x 21.84.
    path.moveTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.22);
    path.lineTo(r.left() + r.width() * 0.78, r.center().y());
    path.lineTo(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.22);
    path.closeSubpath();
    p.fillPath(path, kGlyph);
}

void drawPause(QPainter& p, const QRectF& r) {
    const qreal w = r.width() * 0.14, h = r.height() * 0.52, top = r.center().y() - h / 2;
    // The two bars sit half a bar width either side of the centre, so the gap equals one bar: 3.92
    // wide at a 28 pixel button.
    p.fillRect(QRectF(r.center().x() - w * 1.5, top, w, h), kGlyph);
    p.fillRect(QRectF(r.center().x() + w * 0.5, top, w, h), kGlyph);
}

void drawSpeaker(QPainter& p, const QRectF& r, bool muted) {
    QPainterPath body;
    const qreal cx = r.left() + r.width() * 0.22, cy = r.center().y();
    body.moveTo(cx, cy - r.height() * 0.1);
    body.lineTo(cx + r.width() * 0.12, cy - r.height() * 0.1);
    body.lineTo(cx + r.width() * 0.32, cy - r.height() * 0.26);
    body.lineTo(cx + r.width() * 0.32, cy + r.height() * 0.26);
    body.lineTo(cx + r.width() * 0.12, cy + r.height() * 0.1);
    body.lineTo(cx, cy + r.height() * 0.1);
    body.closeSubpath();
    p.fillPath(body, kGlyph);
    p.setPen(QPen(kGlyph, 1.6, Qt::SolidLine, Qt::RoundCap));
    const qreal x = r.left() + r.width() * 0.64;
    if (muted) {
        const qreal d = r.width() * 0.1;
        p.drawLine(QPointF(x - d, cy - d), QPointF(x + d, cy + d));
        p.drawLine(QPointF(x - d, cy + d), QPointF(x + d, cy - d));
    } else {
        const QRectF wave(x - r.width() * 0.16, cy - r.height() * 0.2, r.width() * 0.28, r.height() * 0.4);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -50 and spanning 100 degrees gives a wave that opens evenly above and below
        // the axis.
        p.drawArc(wave, -50 * 16, 100 * 16);
    }
}

void drawCorners(QPainter& p, const QRectF& r, bool inward) {
    p.setPen(QPen(kGlyph, 1.8, Qt::SolidLine, Qt::SquareCap));
    const QRectF box = r.adjusted(r.width() * 0.26, r.height() * 0.26, -r.width() * 0.26, -r.height() * 0.26);
    const qreal l = box.width() * 0.35;
    const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    // For each corner, in the order of the array above, these signs point towards the middle of
    // the box: the top right one goes left (-1) and down (1).
    const int sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        // Inward corners point at the centre: leaving full screen.
        const QPointF c = inward ? corners[i] + QPointF(sx[i] * l, sy[i] * l) : corners[i];
        // Outward, the arms start at the box corner and run along its edges. Inward, the vertex
        // has already moved in by l on both axes, so the signs flip and the arms run back out: at
        // the top left from (l, l) to (0, l) and (l, 0).
        const qreal dx = inward ? -sx[i] * l : sx[i] * l, dy = inward ? -sy[i] * l : sy[i] * l;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
    }
}
}  // namespace

// --- MpvBarButton -------------------------------------------------------------

MpvBarButton::MpvBarButton(Glyph glyph, QWidget* parent) : QWidget(parent), m_glyph(glyph) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void MpvBarButton::setGlyph(Glyph glyph) {
    if (glyph == m_glyph) return;
    m_glyph = glyph;
    update();
}

void MpvBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(bg, QColor(255, 255, 255, 40));
    }
    const QRectF r(rect());
    switch (m_glyph) {
    case Glyph::play: drawPlay(p, r); break;
    case Glyph::pause: drawPause(p, r); break;
    case Glyph::volume: drawSpeaker(p, r, false); break;
    case Glyph::muted: drawSpeaker(p, r, true); break;
    case Glyph::fullScreen: drawCorners(p, r, false); break;
    case Glyph::leaveFullScreen: drawCorners(p, r, true); break;
    }
}

void MpvBarButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A press of another button clears the flag, so a right press during a left one cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
}

void MpvBarButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool inside = rect().contains(event->position().toPoint());
    // Each release clears the press, whatever else fails the test. A click therefore needs a left
    // press here and a left release still inside; dragging off the button before letting go calls
    // it off.
    if (std::exchange(m_pressed, false) && inside && event->button() == Qt::LeftButton) Q_EMIT clicked();
}

void MpvBarButton::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void MpvBarButton::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

// --- MpvControlBar --------------------------------------------------------------

MpvControlBar::MpvControlBar(MpvPlayer* player, QWidget* parent) : QWidget(parent), m_player(player) {
    setObjectName(QStringLiteral("mpvControlBar"));
    setFixedHeight(kHeight);
    // The glyph shows what a click would do, not the present state: pause while playing, play
    // while paused or with no player.
    m_play = new MpvBarButton(player && !player->isPaused() ? MpvBarButton::Glyph::pause : MpvBarButton::Glyph::play,
                              this);
    m_seek = makeSlider(this);
    m_seek->setObjectName(QStringLiteral("mpvSeek"));
    // With an empty range the thumb has nowhere to go until the player reports a duration.
    m_seek->setRange(0, 0);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("mpvTime"));
    QFont small = m_time->font();
    small.setPixelSize(12);
    m_time->setFont(small);
    m_time->setStyleSheet(QStringLiteral("color: white;"));
    m_mute = new MpvBarButton(MpvBarButton::Glyph::volume, this);
    m_volume = makeSlider(this);
    m_volume->setObjectName(QStringLiteral("mpvVolume"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(80);
    // Set before valueChanged is connected below, so taking over the player's volume does not send
    // it straight back.
    m_volume->setValue(player ? player->volume() : 100);
    m_fullScreen = new MpvBarButton(MpvBarButton::Glyph::fullScreen, this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(m_play);
    // Only the seek bar has a stretch factor, so it takes all the width the other controls leave.
    row->addWidget(m_seek, 1);
    row->addWidget(m_time);
    row->addWidget(m_mute);
    row->addWidget(m_volume);
    row->addWidget(m_fullScreen);
    showTime();
    // The bar only passes the wish on; the view that owns it does the switch.
    connect(m_fullScreen, &MpvBarButton::clicked, this, &MpvControlBar::fullScreenToggled);
    // The connections below need a sender or receiver. Without a player the bar is still laid out
    // and its full screen button still works.
    if (!player) return;

    connect(m_play, &MpvBarButton::clicked, player, &MpvPlayer::togglePause);
    connect(player, &MpvPlayer::pausedChanged, this, [this](bool paused) {
        m_play->setGlyph(paused ? MpvBarButton::Glyph::play : MpvBarButton::Glyph::pause);
    });
    connect(player, &MpvPlayer::durationChanged, this, [this](double seconds) {
        // The seek bar counts whole milliseconds, so 90.5 seconds become a range of 0 to 90500.
        m_seek->setRange(0, int(std::lround(seconds * 1000)));
        showTime();
    });
    // Moving the thumb from here cannot cause a seek: the seek bar's valueChanged is not
    // connected, only its release and its actions are.
    connect(player, &MpvPlayer::positionChanged, this, [this](double seconds) {
        // The thumb under the pointer is the user's, not the player's.
        if (!m_seek->isSliderDown()) m_seek->setValue(int(std::lround(seconds * 1000)));
        showTime();
    });
    // A drag seeks once it is let go; a click on the groove at once.
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        // The floating divisor keeps the fraction: 1500 becomes 1.5 seconds.
        if (m_player) m_player->seek(m_seek->value() / 1000.0);
    });
    connect(m_seek, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove comes from dragging and is left to the release above; the other actions, such
        // as a page step, seek here.
        if (action == QAbstractSlider::SliderMove || !m_player) return;
        // While actionTriggered runs, Qt has moved sliderPosition() but not yet value(), which
        // would still give the old place.
        m_player->seek(m_seek->sliderPosition() / 1000.0);
    });
    connect(m_volume, &QSlider::valueChanged, player, &MpvPlayer::setVolume);
    connect(player, &MpvPlayer::volumeChanged, this, [this](int volume) {
        // Without the blocker setValue would emit valueChanged and send the player's own report
        // back to it as a new setVolume.
        const QSignalBlocker quiet(m_volume);
        m_volume->setValue(volume);
    });
    connect(m_mute, &MpvBarButton::clicked, player, [this] {
        if (m_player) m_player->setMuted(!m_player->isMuted());
    });
    connect(player, &MpvPlayer::mutedChanged, this, [this](bool muted) {
        m_mute->setGlyph(muted ? MpvBarButton::Glyph::muted : MpvBarButton::Glyph::volume);
    });
}

QString MpvControlBar::formatTime(double seconds) {
    // NaN, infinite and negative times count as 0, and fractions are cut, not rounded: 59.9 gives
    // "00:59".
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    // 3725 seconds split into 1, 2 and 5 and read "1:02:05"; 125 seconds have no hour and read
    // "02:05".
    const qint64 h = total / 3600, m = (total % 3600) / 60, s = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0) return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return two(m) + QLatin1Char(':') + two(s);
}

void MpvControlBar::showTime() {
    // Both times are read from the player on every call, so the label gives the playing position
    // even while the thumb is being dragged. With no player it reads "00:00 / 00:00".
    const double position = m_player ? m_player->position() : 0, duration = m_player ? m_player->duration() : 0;
    m_time->setText(formatTime(position) + QStringLiteral(" / ") + formatTime(duration));
}

void MpvControlBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 170));
    p.fillRect(rect(), shade);
}

// The bar's own background is part of the controls.
void MpvControlBar::mousePressEvent(QMouseEvent* event) { event->accept(); }

// --- MpvVideoWidget --------------------------------------------------------------

MpvVideoWidget::MpvVideoWidget(MpvPlayer* player, QWidget* parent) : QWidget(parent), m_player(player) {
    setObjectName(QStringLiteral("mpvVideo"));
    // Qt then skips clearing the background, which is why paintEvent must cover the whole widget
    // and starts with a black fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    m_bar = new MpvControlBar(player, this);
    connect(m_bar, &MpvControlBar::fullScreenToggled, this, [this] { setFullScreen(!m_fullScreen); });
    // A new frame only asks for a repaint; paintEvent fetches the picture itself, so frames that
    // arrive before the next paint share one.
    if (player) connect(player, &MpvPlayer::frameReady, this, qOverload<>(&QWidget::update));
}

MpvVideoWidget::~MpvVideoWidget() = default;

void MpvVideoWidget::placeBar() {
    // The bar is in no layout and is placed by hand: in a view 360 high it starts at y 320.
    m_bar->setGeometry(0, height() - MpvControlBar::kHeight, width(), MpvControlBar::kHeight);
    m_bar->raise();
}

void MpvVideoWidget::resizeEvent(QResizeEvent*) {
    placeBar();
    // The player is asked for device pixels, not logical ones: 640 by 360 at a ratio of 1.5
    // becomes 960 by 540.
    if (m_player) m_player->setFrameSize(size() * devicePixelRatioF());
}

void MpvVideoWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_player || m_player->frame().isNull()) return;
    // mpv drew the picture at our size, fitted inside on black; a frame of
    // another size (just resized) is fitted here until the next one comes.
    const QImage& frame = m_player->frame();
    // Back from device to logical pixels, then scaled with its proportions kept. At ratio 1 a
    // frame of 1280 by 720 in a view of 640 by 640 is shown 640 by 360, with 140 of black above
    // and below.
    QSizeF shown = QSizeF(frame.size()) / devicePixelRatioF();
    shown.scale(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
}

void MpvVideoWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
}

void MpvVideoWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A press that is dragged out of the view and let go there does not toggle playback.
    if (event->button() == Qt::LeftButton && m_player && rect().contains(event->position().toPoint()))
        m_player->togglePause();
}

void MpvVideoWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Qt delivers a press and a release before the double click, so the first click has already
    // been handled as a single one.
    if (event->button() == Qt::LeftButton) setFullScreen(!m_fullScreen);
}

void MpvVideoWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!m_fullScreen) return event->ignore();  // the dialog's to close
        setFullScreen(false);
        return event->accept();
    case Qt::Key_Space:
        if (m_player) m_player->togglePause();
        return event->accept();
    // The step is counted from the reported position: from 12 seconds, Left asks for 7 and Right
    // for 17. The keys are taken even with no player.
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_player)
            m_player->seek(m_player->position() + (event->key() == Qt::Key_Left ? -kSeekStepSeconds : kSeekStepSeconds));
        return event->accept();
    default: QWidget::keyPressEvent(event);
    }
}

void MpvVideoWidget::setFullScreen(bool on) {
    // A repeated call must stop here: a second switch to full screen would overwrite the
    // remembered parent with null.
    if (on == m_fullScreen) return;
    if (on) {
        // Parent and geometry are read before setParent, which takes the parent away.
        m_home = parentWidget();
        m_homeGeometry = geometry();
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        // The view must not outlive the place it came from.
        if (m_home) connect(m_home, &QObject::destroyed, this, &QObject::deleteLater, Qt::UniqueConnection);
        m_fullScreen = true;
        showFullScreen();
    } else {
        m_fullScreen = false;
        // Back under its parent the view is deleted with it as a child, so the extra link is
        // needed only while it stands alone.
        if (m_home) disconnect(m_home, &QObject::destroyed, this, &QObject::deleteLater);
        // setParent hides the widget, hence the show() below. The geometry follows it because it
        // is relative to the parent.
        setParent(m_home, Qt::Widget);
        setGeometry(m_homeGeometry);
        show();
    }
    // Set here so that the glyph is right whichever way the switch came: button, double click,
    // Escape or a direct call.
    m_bar->fullScreenButton()->setGlyph(on ? MpvBarButton::Glyph::leaveFullScreen : MpvBarButton::Glyph::fullScreen);
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    // Emitted last, when parent, glyph and flag already have their new state.
    Q_EMIT fullScreenChanged(on);
}
