#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class EmojiStackWidget;
class QWidget;

// Shows and hides the one emoji panel of the process, shared by every
// editor. The panel floats in a frameless tool window over the anchor's
// window that is shown without activation and never takes the focus, so the
// editor keeps its caret and input method while the panel is open and after
// a pick.
class EmojiHelper : public QObject {
    Q_OBJECT
public:
    using SelectAction = std::function<void(const QString& text)>;

    static constexpr QPoint kAboveLeftOffset{-200, -300};
    static constexpr QPoint kBelowOffset{0, 20};

    static EmojiHelper& instance();

    // Opens `panel` (taking it) at `anchor`, the emoji button; when a panel
    // is already open, closes that one instead and drops `panel`. With
    // `isCalculated` the panel opens above and to the left of the button,
    // else below it.
    void showEmojiToast(QWidget* anchor, EmojiStackWidget* panel, bool isCalculated = true);
    // The editors' form: a panel of the whole emoji table whose pick calls
    // `onSelect` with the emoji's text and then closes the panel.
    void showEmojiToast(QWidget* anchor, SelectAction onSelect, bool isCalculated = true);
    // Closes the panel unless the pointer is over it (a pointer-down
    // elsewhere in the window). A press on the panel's own button (`pressed`
    // or inside it) leaves it open: that button's click closes it, and
    // closing it here would have the click open it again.
    void hideEmojiToast(QWidget* pressed = nullptr);
    // Closes the panel at once.
    void hideHoverEmojiToast();

    bool isOpen() const { return !m_layer.isNull(); }
    bool pointerInside() const { return m_pointerInside; }
    // The window of the open panel, or nullptr.
    QWidget* layer() const { return m_layer; }

    // The panel's top-left corner in window coordinates, from the anchor's.
    static QPoint panelCorner(QPoint anchorInWindow, bool isCalculated) {
        return anchorInWindow + (isCalculated ? kAboveLeftOffset : kBelowOffset);
    }

private:
    friend class EmojiLayer;
    EmojiHelper() = default;
    void setPointerInside(bool inside) { m_pointerInside = inside; }
    void layerGone(QWidget* layer);

    bool m_pointerInside = false;
    QPointer<QWidget> m_layer;
    QPointer<QWidget> m_anchor;  // the button the open panel belongs to
};
