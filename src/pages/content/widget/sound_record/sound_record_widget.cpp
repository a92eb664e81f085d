/*
 * Draws the recorder panel by hand and turns mouse presses into calls on its controller. The
 * controller is owned by the ServiceRegistry, and the panel keeps only a QPointer, which is tested
 * before use because it turns null once the controller is destroyed. A press calls a tap method,
 * the controller changes its state and emits updated(), and the panel then adjusts the wave timer
 * and repaints. Painting and hit testing share the same rect functions, so a control is pressed
 * where it is drawn.
 */
#include "pages/content/widget/sound_record/sound_record_widget.h"

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/service_registry.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// Kept outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
// The static local makes the registration run once, however many panels are created.
static void initVoiceRecordResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(voice_record);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
const QColor kRed(0xF2, 0x45, 0x3D);
const QColor kGreen(0x2B, 0xB6, 0x73);
const QColor kGrey(0x99, 0x99, 0x99);
const QColor kLightGrey(0xD8, 0xD8, 0xD8);
constexpr int kCorner = 8;
constexpr int kMargin = 20;
constexpr int kRoundButton = 44;
constexpr int kPillWidth = 68;
constexpr int kPillGap = 8;
constexpr int kRightMargin = 12;  // keeps the pills clear of the close icon
constexpr int kPillHeight = 30;
constexpr int kCloseSize = 16;
constexpr int kBars = 28;
}  // namespace

SoundRecordWidget::SoundRecordWidget(SoundRecordCallbacks callbacks, QWidget* parent,
                                     std::unique_ptr<SoundRecordController> controller)
    : QWidget(parent), m_callbacks(std::move(callbacks)) {
    initVoiceRecordResources();
    setObjectName(QStringLiteral("SoundRecordWidget"));
    setFixedHeight(kHeight);
    // Without tracking, move events arrive only while a button is held, and the close icon would
    // not react to hovering.
    setMouseTracking(true);
    auto owned = controller ? std::move(controller) : std::make_unique<SoundRecordController>();
    // The plain pointer is taken before the move, which leaves `owned` empty.
    m_controller = owned.get();
    ServiceRegistry::put<SoundRecordController>(std::move(owned));
    connect(m_controller, &SoundRecordController::updated, this, [this] {
        followWave();
        update();
    });
    m_controller->elapsedLabel.listen(this, [this](const QString&) { update(); });
    m_controller->closeHover.listen(this, [this](const bool&) { update(); });
    // Asking for devices may take the sound server a moment, and a refusal
    // closes the panel: both wait for the panel to be in place.
    postToLoop(this, [this] {
        if (m_controller) m_controller->initRecord(this, m_callbacks);
        // A successful start emits no updated(), so the wave has to be set going here.
        followWave();
        update();
    });
}

SoundRecordWidget::~SoundRecordWidget() {
    // Disposing ends a recording that is still running or paused, even when the registry by now
    // holds another controller and the removal below is skipped.
    if (m_controller) m_controller->dispose();
    // Only the controller this panel registered.
    if (m_controller && ServiceRegistry::find<SoundRecordController>() == m_controller.data())
        ServiceRegistry::remove<SoundRecordController>();
}

// Brings the wave timer in line with the state, and can be called repeatedly: a timer already
// running is left alone, so an extra updated() does not restart its interval. The phase is not
// reset, so after a pause the wave goes on from where it stood.
void SoundRecordWidget::followWave() {
    const bool recording = m_controller && m_controller->recordingState.value() == 1;
    if (!recording) {
        if (m_waveTimer) m_waveTimer->stop();
        return;
    }
    if (m_waveTimer && m_waveTimer->isActive()) return;
    m_waveTimer = Clock::instance().createTimer(this);
    m_waveTimer->setCallback([this] {
        ++m_wavePhase;
        update();
    });
    m_waveTimer->start(kWaveStepMs);
}

QRect SoundRecordWidget::closeRect() const { return QRect(width() - kCloseSize - 8, 8, kCloseSize, kCloseSize); }

// The button is centred in the control column. In a panel 600 wide the column starts at 600 - 160
// - 12 = 428 and the button at 428 + (160 - 44) / 2 = 486, with its top at (80 - 44) / 2 = 18.
QRect SoundRecordWidget::startRect() const {
    const int left = width() - kControlWidth - kRightMargin;
    return QRect(left + (kControlWidth - kRoundButton) / 2, (height() - kRoundButton) / 2, kRoundButton, kRoundButton);
}

QRect SoundRecordWidget::continueRect() const {
    const int left = width() - kControlWidth - kRightMargin;
    // At a width of 600 the pair starts at 428 + (160 - 136 - 8) / 2 = 436. The extra 4 puts the
    // top at 29, just below the close icon's enlarged press area, which covers y 4 to 27 and would
    // otherwise overlap the send pill.
    return QRect(left + (kControlWidth - 2 * kPillWidth - kPillGap) / 2, (height() - kPillHeight) / 2 + 4, kPillWidth,
                 kPillHeight);
}

QRect SoundRecordWidget::sendRect() const {
    const QRect c = continueRect();
    // QRect::right() is the last pixel inside the rect, hence the + 1: a first pill covering 436
    // to 503 puts the second at 512.
    return QRect(c.right() + 1 + kPillGap, c.top(), kPillWidth, kPillHeight);
}

void SoundRecordWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    p.fillPath(ground, Qt::white);
    if (!m_controller) return;

    p.setFont(ViewTheme::font(11));
    p.setPen(kGrey);
    // At a width of 600 the label is 400 wide and ends at 420, short of the control column at 428.
    // The wave takes over its left edge and width.
    const QRect label(kMargin, 12, width() - kControlWidth - 2 * kMargin, 16);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, m_controller->elapsedLabel.value());
    paintWave(p, QRect(kMargin, label.bottom() + 8, label.width(), kWaveHeight));
    paintControls(p);
    const QColor closeColor = m_controller->closeHover.value() ? kRed : QColor();
    p.drawPixmap(closeRect(), ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_close.svg"), closeRect().size(),
                                                     closeColor, devicePixelRatioF()));
}

// Our own wave: bars whose heights roll along while recording, low and
// still otherwise.
void SoundRecordWidget::paintWave(QPainter& p, const QRect& area) const {
    const bool recording = m_controller->recordingState.value() == 1;
    // Bars stand at most 8 apart, so the wave spans no more than 28 * 8 = 224 pixels; in a
    // narrower area they move closer together, and each stays at least 2 wide.
    const qreal step = qreal(qMin(area.width(), kBars * 8)) / kBars;
    const qreal barWidth = qMax<qreal>(2, step * 0.45);
    const qreal mid = area.center().y() + 0.5;
    p.setPen(Qt::NoPen);
    p.setBrush(recording ? kRed : kLightGrey);
    for (int i = 0; i < kBars; ++i) {
        // The shape runs from 0.35 to 1, so in an area 30 high a recording bar is 10.5 to 30 high
        // and a resting one about 3 to 9. Each timer step shifts the sine by 0.45; at rest the
        // phase is left out, which keeps the bars still.
        const qreal shape = 0.35 + 0.65 * std::fabs(std::sin(i * 0.7 + (recording ? m_wavePhase * 0.45 : 0)));
        const qreal h = recording ? area.height() * shape : qMax<qreal>(3, area.height() * shape * 0.3);
        p.drawRoundedRect(QRectF(area.left() + i * step, mid - h / 2, barWidth, h), barWidth / 2, barWidth / 2);
    }
}

void SoundRecordWidget::paintControls(QPainter& p) const {
    const int state = m_controller->recordingState.value();
    if (state == 0 || state == 1) {
        // The 2 pixel pen is centred on the outline, so the inset of 1 keeps the whole ring inside
        // the button's rect.
        const QRectF button = QRectF(startRect()).adjusted(1, 1, -1, -1);
        if (state == 0) {
            p.setBrush(Qt::white);
            p.setPen(QPen(kRed, 2));
        } else {
            p.setBrush(kRed);
            p.setPen(Qt::NoPen);
        }
        p.drawEllipse(button);
        const QString icon = state == 0 ? QStringLiteral("assets/svg/ic_startVoice.svg")
                                        : QStringLiteral("assets/svg/ic_stopVoice.svg");
        const QRect iconRect(startRect().center() - QPoint(11, 11), QSize(22, 22));
        p.drawPixmap(iconRect, ImageWidget::svgPixmap(icon, iconRect.size(), QColor(), devicePixelRatioF()));
        return;
    }
    p.setFont(ViewTheme::font(13));
    const auto pill = [&p](const QRect& r, const QColor& color, const QString& text) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    };
    pill(continueRect(), kRed, QStringLiteral("继续录音"));
    pill(sendRect(), kGreen, QStringLiteral("发送"));
}

void SoundRecordWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_controller) return;
    const QPoint at = event->position().toPoint();
    // The press area reaches 4 pixels beyond the icon on each side, and the hover test uses the
    // same margin. It is tested first, so closing works in every state.
    if (closeRect().adjusted(-4, -4, 4, 4).contains(at)) {
        if (m_callbacks.close) m_callbacks.close();
        return;
    }
    switch (m_controller->recordingState.value()) {
    case 0:
        if (startRect().contains(at)) m_controller->tapStart();
        break;
    case 1:
        if (startRect().contains(at)) m_controller->tapPause();
        break;
    case 2:
        if (continueRect().contains(at)) m_controller->tapContinue();
        else if (sendRect().contains(at)) m_controller->tapSend();
        break;
    default: break;
    }
}

void SoundRecordWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!m_controller) return;
    m_controller->closeHover.set(closeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint()));
}

void SoundRecordWidget::leaveEvent(QEvent*) {
    // No move event arrives once the pointer is outside, so the highlight is cleared here.
    if (m_controller) m_controller->closeHover.set(false);
}
