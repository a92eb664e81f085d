/*
 * Builds a warning box on an overlay route and keeps it centred there. show() finds the overlay,
 * creates the dialog and opens it. The cancel button and the close icon pop the route themselves,
 * while the confirm button passes the dialog to the caller's action. A change of text scale sets
 * the fonts and runs layoutContent again, because the box's height depends on them.
 */
#include "widget/dialog/affirm_dialog_widget.h"

#include "widget/common/text_button.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kIconWidth = 23;
constexpr int kIconGap = 8;
}  // namespace

AffirmDialogWidget::AffirmDialogWidget(OverlayHost* host, const QString& title, const QString& message,
                                       const QString& /*cancelLabel*/, const QString& confirmLabel,
                                       ConfirmAction onConfirm)
    : OverlayRoute(host, kDialogBarrier, true) {
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("affirmBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    // The #affirmBox selector limits the rule to the box; a bare declaration would also reach the
    // child widgets.
    m_box->setStyleSheet(QStringLiteral("#affirmBox { background: white; border-radius: 8px; }"));
    auto* grid = new QGridLayout(m_box);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(kIconGap);
    grid->setVerticalSpacing(12);

    grid->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_dialog_warning.svg"), QColor(), kIconWidth), 0, 0,
                    Qt::AlignTop);
    m_title = new QLabel(title, m_box);
    // The title comes from the caller, and plain text keeps a character such as "<" from being
    // read as markup. The message is treated alike.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: #081131;"));
    grid->addWidget(m_title, 0, 1);
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 14, 14, [this] { pop(); });
    m_close->setCursor(Qt::PointingHandCursor);
    grid->addWidget(m_close, 0, 2, Qt::AlignTop | Qt::AlignRight);

    // The message starts under the title text, not under the icon.
    m_message = new QLabel(message, m_box);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setStyleSheet(QStringLiteral("color: #4E5969;"));
    grid->addWidget(m_message, 1, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new TextButton(QStringLiteral("取消"), 14, ViewTheme::kDark, QColor(0xF2, 0xF3, 0xF5), 8, [this] { pop(); });
    // The QPointer turns null when the dialog is destroyed, so the action is never handed a
    // dangling pointer. With an empty onConfirm a click does nothing and the dialog stays open.
    QPointer<AffirmDialogWidget> self(this);
    m_confirm = new TextButton(confirmLabel, 14, Qt::white, ViewTheme::kRed, 8, [self, onConfirm] {
        if (self && onConfirm) onConfirm(self.data());
    });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    grid->addLayout(buttons, 2, 0, 1, 3);
    // The text column takes the spare width, so the two icons stay at the edges.
    grid->setColumnStretch(1, 1);

    // The callback uses both labels and the grid, so it is registered after they exist.
    ViewTheme::followTextScale(this, [this] {
        m_title->setFont(ViewTheme::font(16, QFont::DemiBold));
        m_message->setFont(ViewTheme::font(14));
        layoutContent();
    });
}

AffirmDialogWidget* AffirmDialogWidget::show(QWidget* context, const QString& title, const QString& message,
                                             const QString& cancelLabel, const QString& confirmLabel,
                                             ConfirmAction onConfirm) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return nullptr;
    auto* dialog = new AffirmDialogWidget(host, title, message, cancelLabel, confirmLabel, std::move(onConfirm));
    dialog->open();
    return dialog;
}

void AffirmDialogWidget::layoutContent() {
    // The route's width less 32, held between 160 and 375: 1000 gives 375, 300 gives 268 and 150
    // gives 160.
    const int width = qMin(kMaxWidth, qMax(160, this->width() - 32));
    m_box->setFixedWidth(width);
    // The labels wrap, so the height is worked out from the chosen width and then capped at 400.
    const int height = qMin(kMaxHeight, m_box->layout()->totalHeightForWidth(width));
    m_box->setFixedHeight(height);
    m_box->move((this->width() - width) / 2, (this->height() - height) / 2);
}
