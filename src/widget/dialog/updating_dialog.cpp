/*
 * Shows a running download and ties its event bus listeners to the dialog's life. start() opens
 * the dialog, subscribes to the install error and only then runs onOpen. The error event and the
 * close button both end in pop(), and closing or destruction leads to stopListening, which acts
 * once. The link is a plain label, so its hover colour and click come through eventFilter.
 */
#include "widget/dialog/updating_dialog.h"

#include "app/download_update_helper.h"
#include "platform/ui/window_buttons.h"
#include "utils/event_bus.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/text_button.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <utility>

UpdatingDialog::UpdatingDialog(OverlayHost* host, Options options)
    : OverlayRoute(host, kDialogBarrier, false), m_options(std::move(options)) {
    setObjectName(QStringLiteral("UpdatingDialog"));
    m_buttons = new WindowButtons(this);
    // Over the dark barrier the caption buttons are drawn white, so they
    // read as the working buttons they are.
    m_buttons->setIconColor(Qt::white);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("updatingBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#updatingBox { background: white; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(18);
    auto* title = new QLabel(QStringLiteral("正在更新"), m_box);
    title->setFont(ViewTheme::font(18, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_progress = new CustomLinearProgressIndicator(DownloadUpdateHelper::kProgressEvent, m_box);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);
    m_link = new QLabel(kFallbackText, m_box);
    m_link->setTextFormat(Qt::PlainText);
    m_link->setWordWrap(true);
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setAttribute(Qt::WA_Hover);
    // A QLabel with plain text reports no clicks of its own, so eventFilter watches it for the
    // pointer entering, leaving and pressing.
    m_link->installEventFilter(this);
    QFont font = ViewTheme::font(13);
    font.setUnderline(true);
    m_link->setFont(font);
    setLinkHovered(false);
    column->addWidget(m_link);
    m_close = new TextButton(kCloseText, 14, QColor(0x66, 0x66, 0x66), QColor(0xEE, 0xEF, 0xF2), 16, [this] { closeByButton(); },
                             m_box);
    // A hidden widget takes no room in the column, so the box is measured without the button until
    // offerClose.
    m_close->hide();
    column->addWidget(m_close, 0, Qt::AlignHCenter);
}

void UpdatingDialog::offerClose() {
    m_close->show();
    // The box has a fixed height, so the newly shown button needs it measured and centred again.
    layoutContent();
}

void UpdatingDialog::closeByButton() {
    // Taken before pop(), which may end this dialog.
    const std::function<void()> after = m_options.onClose;
    pop();
    if (after) after();
}

// Covers a dialog destroyed without having been closed; after a normal close the flag makes this
// call do nothing.
UpdatingDialog::~UpdatingDialog() { stopListening(); }

void UpdatingDialog::start() {
    open();
    // Subscribed before onOpen runs, so an error raised while the download is being started is
    // heard too.
    EventBus::instance().on(DownloadUpdateHelper::kInstallErrorEvent, this, [this](const QVariant&) { pop(); });
    connect(this, &OverlayRoute::closed, this, [this] { stopListening(); });
    if (m_options.onOpen) m_options.onOpen();
}

void UpdatingDialog::stopListening() {
    // Once: this dialog is deleted after it closed, perhaps when a new
    // dialog's bar already listens.
    if (std::exchange(m_stopped, true)) return;
    // This removal names its owner, while the one for the progress event names only the event.
    // That is why the guard above must hold: a second run could silence another dialog's bar.
    EventBus::instance().offOwner(DownloadUpdateHelper::kInstallErrorEvent, this);
    // The download's progress has no listener once this dialog is gone.
    EventBus::instance().off(DownloadUpdateHelper::kProgressEvent);
}

void UpdatingDialog::openFallback() {
    if (m_options.onFallback) m_options.onFallback();
}

void UpdatingDialog::setLinkHovered(bool hovered) {
    QPalette palette = m_link->palette();
    palette.setColor(QPalette::WindowText, hovered ? QColor(0x1E, 0x80, 0xFF) : ViewTheme::kGrey);
    m_link->setPalette(palette);
}

bool UpdatingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_link) {
        switch (event->type()) {
        case QEvent::Enter: setLinkHovered(true); break;
        case QEvent::Leave: setLinkHovered(false); break;
        case QEvent::MouseButtonPress:
            // Only the left button opens the page, but a press of any button is consumed here.
            // Enter and Leave go on to the base class.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) openFallback();
            return true;
        default: break;
        }
    }
    return OverlayRoute::eventFilter(watched, event);
}

void UpdatingDialog::layoutContent() {
    const QSize buttons = m_buttons->sizeHint();
    // Exactly over the window's own caption buttons, which show dimmed
    // through the barrier: anywhere else each would be seen twice.
    m_buttons->setGeometry(width() - buttons.width(), 0, buttons.width(), buttons.height());
    // Half the window, but at least 240: a width of 900 gives 450, one of 400 gives 240.
    const int boxWidth = qMax(240, width() / 2);
    m_box->setFixedWidth(boxWidth);
    // The width is fixed first because the wrapped link's height depends on it. If the layout
    // gives no positive height, the size hint serves instead.
    const int boxHeight = m_box->layout()->totalHeightForWidth(boxWidth);
    m_box->setFixedHeight(boxHeight > 0 ? boxHeight : m_box->sizeHint().height());
    m_box->move((width() - boxWidth) / 2, (height() - m_box->height()) / 2);
}
