#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// A hover card at the lower right of its trigger. It turns above the trigger
// when it would pass the window's bottom edge and to the left when the
// trigger's left plus the card's width comes within 15 px of the right edge, and stays open while the pointer travels
// from the trigger onto the card: it hides 100 ms after the pointer has left
// both. The card is built anew each time it shows and goes when the tooltip
// does.
class ExtendedToolTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideDelayMs = 100;
    static constexpr int kFadeMs = 200;
    static constexpr int kRightSpare = 15;
    using CardBuilder = std::function<QWidget*()>;

    ExtendedToolTip(QWidget* trigger, CardBuilder card, QWidget* parent = nullptr);
    ~ExtendedToolTip() override;

    void showOverlay();
    void hideOverlay();
    bool isShown() const { return !m_entry.isNull(); }
    bool isHovering() const { return m_hovering; }
    // The shown card's frame (window coordinates), or nullptr.
    QWidget* cardEntry() const { return m_entry; }
    QPoint cardOffset() const { return m_offset; }
    QVariantAnimation* fadeAnimation() const { return m_fade; }

    // The card's offset from the trigger's top-left once the card is `card`
    // big: flipped above / to the left where it would leave the window. An
    // adjustment, once made, is kept.
    static QPoint adjustOffset(QPoint offset, QPoint triggerTopLeft, QSize card, QSize window);

protected:
    QWidget* trigger() const { return m_trigger; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerLeft();
    void placeCard();

    QWidget* m_trigger;
    CardBuilder m_builder;
    bool m_hovering = false;
    QPointer<QWidget> m_entry;
    QPointer<QVariantAnimation> m_fade;
    QPoint m_triggerPos;
    QPoint m_offset;
    QSize m_window;
    QSize m_measured;
};

// The dark label of the navigation rail's icons: 12 px white text on a black
// box at half opacity, radius 4, padding 4.
class SelfTooltip : public ExtendedToolTip {
    Q_OBJECT
public:
    SelfTooltip(QWidget* trigger, const QString& label, QWidget* parent = nullptr);
    static QWidget* labelCard(const QString& label);

protected:
    // A press on the icon acts: the label goes, and comes back only when the
    // pointer enters anew (the page the icon opens may cover the icon, and
    // no leave would ever come).
    bool eventFilter(QObject* watched, QEvent* event) override;
};
