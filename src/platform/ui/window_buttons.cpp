/*
 * Supplies the caption of a window: buttons to minimise, maximise and close it, and an area that
 * drags it. The buttons act on whatever window() returns, and an event filter there keeps the
 * maximise icon in step with the window's state. For a drag, WindowPan remembers the press point,
 * waits until the pointer has gone far enough and then hands the move to the window manager.
 */
#include "platform/ui/window_buttons.h"

#include "platform/app_shutdown.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

namespace {
// The style's icon with every drawn pixel in `color`, at full strength.
QIcon solidIcon(const QIcon& icon, const QColor& color, QSize size) {
    // An invalid colour means no recolouring: the style's own icon is used.
    if (!color.isValid()) return icon;
    QIcon out;
    // One image for each pixel density: a 16 pixel icon is also asked for at 32 pixels, so it
    // stays sharp on a dense screen.
    for (qreal dpr : {1.0, 2.0}) {
        // This format has 32 bits a pixel, which the QRgb access below relies on, and it expects
        // colours multiplied by their alpha, hence qPremultiply.
        QImage image = icon.pixmap(size, dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Any visible pixel of the outline becomes solid: a faint
            // anti-aliased edge must not stay faint.
            for (int x = 0; x < image.width(); ++x) {
                // Doubling with a cap: alpha 60 becomes 120, 128 and above become 255, and 0 stays
                // empty.
                const int a = qMin(255, qAlpha(line[x]) * 2);
                line[x] = a == 0 ? 0 : qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
            }
        }
        out.addPixmap(QPixmap::fromImage(image));
    }
    return out;
}

QPushButton* captionButton(QWidget* parent, QStyle::StandardPixmap icon) {
    auto* button = new QPushButton(parent);
    button->setFixedSize(WindowButtons::kButtonSize);
    button->setFlat(true);
    // A click on a caption button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(parent->style()->standardIcon(icon));
    return button;
}
}  // namespace

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addStretch();
    m_minimise = captionButton(this, QStyle::SP_TitleBarMinButton);
    m_maximise = captionButton(this, QStyle::SP_TitleBarMaxButton);
    m_close = captionButton(this, QStyle::SP_TitleBarCloseButton);
    m_minimise->setToolTip(QStringLiteral("最小化"));
    m_close->setToolTip(QStringLiteral("关闭"));
    row->addWidget(m_minimise);
    row->addWidget(m_maximise);
    row->addWidget(m_close);
    connect(m_minimise, &QPushButton::clicked, this, &WindowButtons::toggleMinimised);
    connect(m_maximise, &QPushButton::clicked, this, &WindowButtons::toggleMaximised);
    connect(m_close, &QPushButton::clicked, this, [] { AppShutdown::quit(); });
}

void WindowButtons::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on show, when the buttons sit in their real window; in the constructor window() may
    // still be another widget. Qt keeps a filter only once per object, so repeated shows do not
    // add it twice.
    window()->installEventFilter(this);
    refresh();
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* event) {
    // Catches changes not made by these buttons too, such as one by the window manager. The event
    // is passed on, not swallowed.
    if (watched == window() && event->type() == QEvent::WindowStateChange) refresh();
    return QWidget::eventFilter(watched, event);
}

void WindowButtons::toggleMinimised() {
    QWidget* top = window();
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (top->isMinimized())
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    else
        top->showMinimized();
}

void WindowButtons::toggleMaximised() {
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    refresh();
}

void WindowButtons::setIconColor(const QColor& color) {
    m_iconColor = color;
    const QSize size = m_close->iconSize();
    m_minimise->setIcon(solidIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton), color, size));
    m_close->setIcon(solidIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton), color, size));
    // The maximise icon depends on the window's state, so refresh() picks and colours it, using
    // the colour stored above.
    refresh();
}

void WindowButtons::refresh() {
    const bool maximised = window()->isMaximized();
    m_maximise->setIcon(solidIcon(
        style()->standardIcon(maximised ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton),
        m_iconColor, m_close->iconSize()));
    m_maximise->setToolTip(maximised ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

DragToMoveAreaNoDouble::DragToMoveAreaNoDouble(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

// A left press arms the pan by storing its global position; true tells the caller to take the
// event.
bool WindowPan::press(const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    m_pressedAt = event->globalPosition();
    return true;
}

bool WindowPan::move(const QMouseEvent* event, QWidget* widget, bool* started) {
    // A release may have gone elsewhere, so a move without the left button held also disarms the
    // pan.
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        m_pressedAt.reset();
        return false;
    }
    // Below the drag distance the event is taken but nothing moves. With a distance of 10, an
    // offset of (4, 3) counts 7 and waits, (6, 5) counts 11 and starts.
    if ((event->globalPosition() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance()) return true;
    // One move per pan: the window manager has the pointer from here.
    m_pressedAt.reset();
    if (started) *started = true;
    if (QWindow* handle = widget->window()->windowHandle()) handle->startSystemMove();
    return true;
}

void WindowPan::release(const QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressedAt.reset();
}

void DragToMoveAreaNoDouble::mousePressEvent(QMouseEvent* event) {
    if (m_pan.press(event)) return event->accept();
    QWidget::mousePressEvent(event);
}

void DragToMoveAreaNoDouble::mouseMoveEvent(QMouseEvent* event) {
    bool started = false;
    // True only means that the move belongs to a pan; `started` is set on the single event that
    // begins the window move.
    if (!m_pan.move(event, this, &started)) return QWidget::mouseMoveEvent(event);
    event->accept();
    if (started) Q_EMIT moveStarted();
}

void DragToMoveAreaNoDouble::mouseReleaseEvent(QMouseEvent* event) {
    m_pan.release(event);
    QWidget::mouseReleaseEvent(event);
}

// Taken here so that no parent sees the double click and acts on it. It also arms no pan, since Qt
// sends it in place of the second press.
void DragToMoveAreaNoDouble::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
