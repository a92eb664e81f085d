/*
 * Shows a card beside its trigger and keeps it up while the pointer is on either of the two. The
 * trigger's side and the card's frame both write m_hovering, and a delayed check reads it to
 * decide whether to hide. showOverlay builds, inserts and fades in the card; placeCard measures
 * and moves it, and runs again through eventFilter when the card's size or the trigger's position
 * changes. SelfTooltip supplies a plain label as the card and also hides it on a press.
 */
#include "widget/tooltip/extended_tool_tip.h"

#include "utils/clock.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// The frame of a shown card: reports the pointer entering and leaving it.
class CardFrame : public QWidget {
public:
    std::function<void()> onEnter;
    std::function<void()> onLeave;

protected:
    void enterEvent(QEnterEvent*) override {
        if (onEnter) onEnter();
    }
    void leaveEvent(QEvent*) override {
        if (onLeave) onLeave();
    }
};
}  // namespace

ExtendedToolTip::ExtendedToolTip(QWidget* trigger, CardBuilder card, QWidget* parent)
    : QWidget(parent), m_trigger(trigger), m_builder(std::move(card)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (m_trigger) {
        box->addWidget(m_trigger);
        m_trigger->installEventFilter(this);
    }
}

ExtendedToolTip::~ExtendedToolTip() { hideOverlay(); }

// Each axis is judged by itself. With a 40 x 40 trigger at (900, 560), a 200 x 100 card and a 1000
// x 640 window, the bottom would be 560 + 40 + 100 = 700, so y becomes -100; the right would be
// 900 + 40 + 200 + 15 = 1155, so x becomes -200. The card then lies at (700, 460).
QPoint ExtendedToolTip::adjustOffset(QPoint offset, QPoint triggerTopLeft, QSize card, QSize window) {
    // Measured from where the card's top actually is (below the trigger), so
    // a card that would pass the bottom edge by less than the trigger's
    // height turns above too.
    if (triggerTopLeft.y() + offset.y() + card.height() > window.height()) offset.setY(-card.height());
    // Likewise from where the card's left actually is (the trigger's right):
    // a wide trigger near the right edge (the send button) would otherwise
    // leave the card cut off by the window's edge.
    if (triggerTopLeft.x() + offset.x() + card.width() + kRightSpare > window.width()) offset.setX(-card.width());
    return offset;
}

void ExtendedToolTip::enterEvent(QEnterEvent*) {
    showOverlay();
    m_hovering = true;
}

void ExtendedToolTip::leaveEvent(QEvent*) {
    m_hovering = false;
    pointerLeft();
}

// The flag is read when the timer fires, not when it starts. A pointer that reaches the card
// within the delay has set m_hovering again by then, and the card stays.
void ExtendedToolTip::pointerLeft() {
    AppTimer::singleShot(kHideDelayMs, this, [this] {
        if (!m_hovering) hideOverlay();
    });
}

void ExtendedToolTip::showOverlay() {
    // Taken before the early return, so entering again refreshes the position even while a card is
    // up.
    m_triggerPos = mapTo(window(), QPoint(0, 0));
    if (m_entry) return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_builder) return;
    m_offset = QPoint(width(), height());
    m_window = host->size();
    // An invalid size equals no real one, so the first placeCard of each show is sure to run the
    // flip test.
    m_measured = QSize();

    auto* frame = new CardFrame;
    frame->onEnter = [this] { m_hovering = true; };
    frame->onLeave = [this] {
        m_hovering = false;
        pointerLeft();
    };
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* card = m_builder();
    layout->addWidget(card);
    // The card's own layout requests and resizes arrive in eventFilter, which places it again when
    // its content grows or shrinks.
    card->installEventFilter(this);

    auto* opacity = new QGraphicsOpacityEffect(frame);
    opacity->setOpacity(0.0);
    frame->setGraphicsEffect(opacity);
    // The frame owns both the effect and the animation, so they go with it, and the QPointer
    // m_fade then reads as null.
    m_fade = new QVariantAnimation(frame);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& v) { opacity->setOpacity(v.toDouble()); });

    m_entry = frame;
    host->insert(frame);
    frame->show();
    placeCard();
    m_fade->start();
}

void ExtendedToolTip::placeCard() {
    if (!m_entry) return;
    m_entry->adjustSize();
    const QSize measured = m_entry->size();
    // The flip test runs again only for a new size. It starts from the current offset, so a card
    // that has turned above or to the left does not turn back when it shrinks.
    if (measured != m_measured) {
        m_measured = measured;
        m_offset = adjustOffset(m_offset, m_triggerPos, measured, m_window);
    }
    m_entry->move(m_triggerPos + m_offset);
}

void ExtendedToolTip::hideOverlay() {
    if (!m_entry) return;
    QWidget* entry = m_entry;
    // Cleared before hide(), so events that hiding sets off find no card to place or hide again.
    m_entry = nullptr;
    entry->hide();
    entry->deleteLater();
}

bool ExtendedToolTip::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on both the card and the trigger; the last condition keeps the trigger's own
    // resizes out of this branch.
    if (m_entry && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) &&
        watched != m_trigger) {
        placeCard();
    } else if (m_entry && watched == m_trigger && event->type() == QEvent::Move) {
        // The card follows its trigger.
        m_triggerPos = mapTo(window(), QPoint(0, 0));
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

// The label is captured by value, because the builder runs at each show, long after the
// constructor's argument is gone.
SelfTooltip::SelfTooltip(QWidget* trigger, const QString& label, QWidget* parent)
    : ExtendedToolTip(trigger, [label] { return labelCard(label); }, parent) {}

bool SelfTooltip::eventFilter(QObject* watched, QEvent* event) {
    // The press is only observed: the event goes on to the base filter, so the icon still receives
    // its click.
    if (event->type() == QEvent::MouseButtonPress && watched == trigger())
        hideOverlay();
    return ExtendedToolTip::eventFilter(watched, event);
}

QWidget* SelfTooltip::labelCard(const QString& label) {
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("selfTooltip"));
    text->setStyleSheet(
        QStringLiteral("#selfTooltip { color: white; background: rgba(0,0,0,127); border-radius: 4px; padding: 4px; }"));
    ViewTheme::followTextScale(text, [text] { text->setFont(ViewTheme::font(12)); });
    return text;
}
