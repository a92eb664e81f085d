/*
 * Builds the customer-service card and shows it as an overlay route. show() looks up the host,
 * constructs the route and opens it; the constructor stacks the card's parts in one column, and
 * layoutContent() sizes and centres the card within the route. A change of text scale alters the
 * labels, so its callback ends in the same layoutContent() call.
 */
#include "widget/common/contact_us.h"

#include "widget/common/shapes.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

ContactUs::ContactUs(OverlayHost* host) : OverlayRoute(host, kDialogBarrier, true) {
    setTapThroughContent(true);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("contactCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the white background and the rounding off the widgets inside the card.
    m_card->setStyleSheet(QStringLiteral("#contactCard { background: white; border-radius: 6px; }"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(12, 10, 10, 16);
    column->setSpacing(8);
    column->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_close.svg"), ViewTheme::kGrey, 18), 0,
                      Qt::AlignRight);
    auto* title = new QLabel(QStringLiteral("微信扫码联系客服"), m_card);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* code = new QLabel(m_card);
    code->setFixedSize(kCodeSize, kCodeSize);
    code->setObjectName(QStringLiteral("contactCode"));
    // The service's own code picture when the operator supplies it; else
    // our drawn code square, so the card never shows an empty box.
    const QPixmap image(ImageWidget::resourcePath(kCodePicture));
    // KeepAspectRatio fits the picture into the square without distortion: one of 405 x 135
    // becomes 135 x 45.
    code->setPixmap(!image.isNull()
                        ? image.scaled(code->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : CodeSquare::picture(kCodeSize, ViewTheme::kDark, code->devicePixelRatioF()));
    column->addWidget(code, 0, Qt::AlignHCenter);
    auto* note = new QLabel(QStringLiteral("24小时客服专业在线"), m_card);
    column->addWidget(note, 0, Qt::AlignHCenter);
    ViewTheme::followTextScale(this, [this, title, note] {
        title->setFont(ViewTheme::font(14, QFont::DemiBold));
        note->setFont(ViewTheme::font(14));
        layoutContent();
    });
}

ContactUs* ContactUs::show(QWidget* context) {
    OverlayHost* host = OverlayHost::of(context);
    // Without a host nothing is created, so callers must be ready for null.
    if (!host) return nullptr;
    auto* dialog = new ContactUs(host);
    dialog->open();
    return dialog;
}

void ContactUs::layoutContent() {
    // 190 px wide; a large text scale widens it rather than cutting its lines.
    m_card->setMinimumWidth(kCardWidth);
    // The size has to be final before the move, which centres by it: in a route 800 px wide, a 190
    // px card lands at x = 305.
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}
