/*
 * Draws the pictures of a download page in code and lays them out in two grids that wrap in steps
 * with the window's width. An asset string serves here as a lookup key for a caption and a colour;
 * no image is loaded for it. When the download page is shown, and whenever its top-level window is
 * resized, the window's width is turned into a content width, and a change of that width places
 * the existing labels in the grids again. The about page itself is just a title above empty space.
 */
#include "pages/setting/about_page.h"

#include "pages/setting/set_base.h"
#include "widget/common/shapes.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// lookOf() pairs the entries of both lists with their captions and colours by position, so a path
// that is moved or inserted needs the same change there.
const QStringList kPanels{QStringLiteral("assets/app_brands/ios_bg.png"), QStringLiteral("assets/app_brands/android_bg.png"),
                          QStringLiteral("assets/app_brands/xiaochengxu_bg.png")};
const QStringList kLogos{QStringLiteral("assets/app_brands/huawei.png"), QStringLiteral("assets/app_brands/xiaomi.png"),
                         QStringLiteral("assets/app_brands/oppo.png"),   QStringLiteral("assets/app_brands/vivo.png"),
                         QStringLiteral("assets/app_brands/ios.png"),    QStringLiteral("assets/app_brands/yingyonbao.png")};

struct Look {
    QString label;
    QColor color;
};

// A path in neither list gets a grey look captioned with the path itself, so picture() has
// something to draw for any string.
Look lookOf(const QString& asset) {
    static const QHash<QString, Look> looks{
        {kPanels[0], {QStringLiteral("iPhone / iPad"), QColor(0x3A, 0x7B, 0xD5)}},
        {kPanels[1], {QStringLiteral("Android"), QColor(0x1F, 0xB4, 0x6E)}},
        {kPanels[2], {QStringLiteral("小程序"), QColor(0xF0, 0x8A, 0x24)}},
        {kLogos[0], {QStringLiteral("华为"), QColor(0xD9, 0x3A, 0x3A)}},
        {kLogos[1], {QStringLiteral("小米"), QColor(0xF2, 0x6B, 0x1D)}},
        {kLogos[2], {QStringLiteral("OPPO"), QColor(0x2E, 0x9E, 0x5B)}},
        {kLogos[3], {QStringLiteral("vivo"), QColor(0x41, 0x5F, 0xD8)}},
        {kLogos[4], {QStringLiteral("iOS"), QColor(0x55, 0x5A, 0x63)}},
        {kLogos[5], {QStringLiteral("应用宝"), QColor(0x2C, 0x8C, 0xE6)}}};
    return looks.value(asset, {asset, QColor(0x99, 0x99, 0x99)});
}

QPixmap drawPanel(const Look& look) {
    QPixmap pm(AboutParvok::kPanelWidth, AboutParvok::kPanelHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(pm.rect()), 12, 12);
    // A pale wash of the colour: lighter() makes saturated greens glare.
    const auto wash = [](int c) { return c + (255 - c) * 85 / 100; };
    // Each channel moves 85% of the way to white in integer arithmetic: 58 becomes 58 + 197 * 85 /
    // 100 = 225.
    p.fillPath(path, QColor(wash(look.color.red()), wash(look.color.green()), wash(look.color.blue())));
    // Margins of 27 above and below the 140 pixel square add up to the panel's height of 194. The
    // square ends at x = 164, which leaves 8 pixels before the texts at 172.
    CodeSquare::paint(p, QRect(24, 27, 140, 140), look.color);
    p.setPen(look.color.darker(120));
    p.setFont(ViewTheme::font(15, QFont::Bold));
    p.drawText(QRect(172, 60, 104, 30), Qt::AlignLeft | Qt::AlignVCenter, look.label);
    p.setPen(QColor(0x7C, 0x82, 0x8D));
    p.setFont(ViewTheme::font(12));
    p.drawText(QRect(172, 94, 104, 40), Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("扫码下载"));
    return pm;
}

// The badge is 132 by 40 inside a 140 by 48 picture. The 4 clear pixels on each side keep
// neighbouring logos 8 pixels apart in a grid that has no horizontal spacing.
QPixmap drawLogo(const Look& look) {
    QPixmap pm(AboutParvok::kLogoWidth, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(4, 4, 132, 40), 8, 8);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor(0xE3, 0xE5, 0xE8), 1));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(look.color);
    p.drawEllipse(QRectF(14, 14, 20, 20));
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.setFont(ViewTheme::font(13, QFont::Bold));
    p.drawText(QRect(42, 4, 90, 40), Qt::AlignLeft | Qt::AlignVCenter, look.label);
    return pm;
}

QLabel* pictureLabel(const QString& asset) {
    auto* label = new QLabel;
    label->setObjectName(asset);
    label->setPixmap(AboutParvok::picture(asset));
    label->setFixedSize(label->pixmap().size());
    return label;
}

QLabel* textLabel(const QString& text, int size, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setFont(ViewTheme::font(size, weight));
    return label;
}
}  // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AboutPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleWidget(QStringLiteral("关于我们")));
    column->addStretch(1);
}

QPixmap AboutParvok::picture(const QString& asset) {
    const Look look = lookOf(asset);
    return kPanels.contains(asset) ? drawPanel(look) : drawLogo(look);
}

AboutParvok::AboutParvok(QWidget* parent)
    : QWidget(parent), m_content(new QWidget), m_panels(new QGridLayout), m_logos(new QGridLayout) {
    setObjectName(QStringLiteral("AboutParvok"));
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(30, 24, 30, 24);
    column->setSpacing(16);
    column->addWidget(textLabel(QStringLiteral("Parvok多端"), 20, QFont::Bold), 0, Qt::AlignLeft);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);
    content->addWidget(textLabel(QStringLiteral("手机、pad扫码 下载Parvok"), 14));
    m_panels->setSpacing(kGap);
    content->addLayout(m_panels);
    content->addWidget(textLabel(QStringLiteral("您也可以前往各大应用商店进行下载"), 14));
    // relayout() divides the content width by kLogoWidth alone, so spacing added here would make a
    // row wider than it reckons with.
    m_logos->setHorizontalSpacing(0);
    m_logos->setVerticalSpacing(8);
    content->addLayout(m_logos);
    for (const QString& a : kPanels) m_panelViews << pictureLabel(a);
    for (const QString& a : kLogos) m_logoViews << pictureLabel(a);
    column->addWidget(m_content, 0, Qt::AlignLeft);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    // QScrollArea::setWidget() turns on the inner widget's background fill; the sheet keeps that
    // fill from covering what lies behind the page.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BaseContainer(scroll));
    // The picture labels have no parent until this call puts them into the grids, which by now
    // belong to m_content's layout. The content width is still 0, so this first pass makes one
    // column of panels and one of logos.
    relayout();
}

// Each width fits a whole number of panels with the gaps between them: 872 for three, 578 for two,
// 284 for one. A window 800 wide gets 578. The thresholds lie 99 above these widths and are
// written as plain numbers, so they have to be adapted by hand when kPanelWidth or kGap changes.
int AboutParvok::contentWidthFor(int windowWidth, int current) {
    if (windowWidth >= 971) return 3 * kPanelWidth + 2 * kGap;
    if (windowWidth >= 677) return 2 * kPanelWidth + kGap;
    if (windowWidth >= 383) return kPanelWidth;
    return current;
}

// Adding one gap to the width makes up for the last panel having none after it: (872 + 10) / 294 =
// 3. A width of 0 gives 0, raised to 1 because relayout() divides by the result.
int AboutParvok::panelsPerRow() const {
    return qMax(1, (m_contentWidth + kGap) / (kPanelWidth + kGap));
}

void AboutParvok::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    // The page may be shown again inside another top-level window. The filter then moves along,
    // otherwise resizes of the new window would go unnoticed. The QPointer is null if the old
    // window has been destroyed.
    if (top != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    // After the first frame, as the window's size is then settled.
    QTimer::singleShot(0, this, &AboutParvok::didChangeWidth);
}

// Qt sends the resize event after the window has taken its new size, so didChangeWidth() reads the
// current width. The event is only observed and still reaches the window.
bool AboutParvok::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) didChangeWidth();
    return QWidget::eventFilter(watched, event);
}

void AboutParvok::didChangeWidth() {
    const int next = contentWidthFor(window()->width(), m_contentWidth);
    // A resize within the same step ends here and leaves the grids alone.
    if (next == m_contentWidth) return;
    m_contentWidth = next;
    relayout();
}

void AboutParvok::relayout() {
    m_content->setMaximumWidth(m_contentWidth > 0 ? m_contentWidth : QWIDGETSIZE_MAX);
    // removeWidget() takes a label out of the grid without deleting it, so the same labels can be
    // added again at their new cells.
    for (QWidget* v : m_panelViews) m_panels->removeWidget(v);
    for (QWidget* v : m_logoViews) m_logos->removeWidget(v);
    const int perRow = panelsPerRow();
    for (int i = 0; i < m_panelViews.size(); ++i) m_panels->addWidget(m_panelViews[i], i / perRow, i % perRow, Qt::AlignCenter);
    // 872 holds six logos, 578 four and 284 two. The inner qMax() lets an unset width of 0 count
    // as one logo.
    const int logosPerRow = qMax(1, qMax(m_contentWidth, kLogoWidth) / kLogoWidth);
    for (int i = 0; i < m_logoViews.size(); ++i)
        m_logos->addWidget(m_logoViews[i], i / logosPerRow, i % logosPerRow, Qt::AlignLeft);
}
