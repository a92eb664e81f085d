/*
 * Draws the left side of the login window: two lines of white text at the top and the logo at the
 * bottom, over a background image scaled to the widget.
 */
#include "pages/login/login_left.h"

#include "pages/login/login_page.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"
#include "widget/views_resources.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const QString kBackground = QStringLiteral("assets/svg/ic_login_bc.svg");
const QString kLogo = QStringLiteral("assets/svg/ic_logo.svg");
}  // namespace

LoginLeft::LoginLeft(QWidget* parent) : QWidget(parent) {
    // Comes before the logo is loaded below, so that the icon resources are registered by then.
    initViewsResources();
    setObjectName(QStringLiteral("LoginLeft"));
    setMaximumWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 64, 32, 36);
    column->setSpacing(10);
    m_welcome = new QLabel(QStringLiteral("欢迎使用Parvok"), this);
    m_offer = new QLabel(QStringLiteral("登录即享免费使用"), this);
    m_welcome->setStyleSheet(QStringLiteral("color: white;"));
    m_offer->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));
    column->addWidget(m_welcome, 0, Qt::AlignHCenter);
    column->addWidget(m_offer, 0, Qt::AlignHCenter);
    // Takes up the spare height, which keeps the logo at the bottom.
    column->addStretch(1);
    column->addWidget(ImageWidget::showSvg(kLogo, QColor(), 120, 36, {}, this), 0, Qt::AlignHCenter);
    ViewTheme::followTextScale(this, [this] {
        m_welcome->setFont(ViewTheme::font(24, QFont::Bold));
        m_offer->setFont(ViewTheme::font(14));
    });
}

void LoginLeft::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Asked for at the current size and pixel ratio, so the image follows a resize and stays sharp
    // on dense screens.
    const QPixmap background = ImageWidget::svgPixmap(kBackground, size(), QColor(), devicePixelRatioF());
    // Without the image a plain green keeps the white text readable.
    if (background.isNull()) {
        p.fillRect(rect(), ViewTheme::kGreen);
        return;
    }
    p.drawPixmap(0, 0, background);
}
