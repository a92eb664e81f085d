/*
 * Draws the upgrade badge and keeps its visibility in step with Global::newVersion: a change there
 * repeats the comparison with Global::appVersion, and a left press passes the badge's top-level
 * window to the update manager.
 */
#include "pages/content/widget/content_right_top/version_upgrade.h"

#include "config/global.h"
#include "pages/content/widget/content_page_services.h"
#include "utils/utils.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QMouseEvent>
#include <QPainter>

VersionUpgrade::VersionUpgrade(QSize size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VersionUpgrade"));
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("发现新版本"));
    Global::newVersion.listen(this, [this](const QString&) { follow(); });
    // The listener serves later changes; this call sets the visibility for the version already
    // held at construction.
    follow();
}

bool VersionUpgrade::updateAvailable() { return Utils::checkForUpdate(Global::appVersion, Global::newVersion.value()); }

void VersionUpgrade::follow() { setVisible(updateAvailable()); }

void VersionUpgrade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 65 x 26 is a pill, since 65 > 52; 20 x 20 is not, since 20 < 40, and gets the green icon
    // alone.
    if (!isPill()) {
        p.drawPixmap(0, 0, ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_upgrade.svg"), size(), ViewTheme::kGreen,
                                                  devicePixelRatioF()));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ViewTheme::kGreen);
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    const int icon = 16;
    // At 26 px high the icon's top is (26 - 16) / 2 = 5; the text starts at 9 + 16 + 4 = 29.
    p.drawPixmap(QPoint(9, (height() - icon) / 2),
                 ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_upgrade.svg"), {icon, icon}, Qt::white,
                                        devicePixelRatioF()));
    p.setPen(Qt::white);
    p.setFont(ViewTheme::font(12, QFont::Bold, true));
    p.drawText(QRect(9 + icon + 4, 0, width() - 9 - icon - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("升级"));
}

void VersionUpgrade::mousePressEvent(QMouseEvent* event) {
    // Accepted before the button test, so a right press stops here too and does not reach the
    // parent.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (auto* manager = VersionUpdateDialogManager::getInstance()) manager->getSysVersion(window());
}

void VersionUpgrade::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
