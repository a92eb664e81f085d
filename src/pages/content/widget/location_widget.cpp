/*
 * Turns a note's attributes into a place, paints that place and builds a map link from it. The
 * painting is static and takes the place and rectangle as arguments, so paintEvent() and a caller
 * without a widget share one drawing. bodySize() has to add up the same pieces that paint()
 * stacks, or the picture would be cut off or leave a gap. A left release goes through open() to
 * markerUrl(), which takes its base from mapHost(); if either yields nothing, no page is opened.
 */
#include "pages/content/widget/location_widget.h"

#include "platform/utils_system.h"
#include "utils/app_settings.h"
#include "utils/log_utils.h"
#include "utils/utils.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>

namespace {
constexpr double kTitlePx = 14;
constexpr double kAddressPx = 12;
constexpr int kLineGap = 4;
constexpr qreal kCorner = 4;
const QColor kTitle(0x24, 0x24, 0x24);
const QColor kNoPicture(0xEE, 0xF0, 0xF3);

// Measured on each call rather than stored, so bodySize() and paint() agree on the font as it is
// at that moment.
int titleHeight() { return QFontMetrics(ViewTheme::font(kTitlePx)).height(); }
int addressHeight() { return QFontMetrics(ViewTheme::font(kAddressPx)).height(); }

// Loaded on first use and then kept. A QPixmap needs the GUI application to exist, so it cannot be
// a constant built at program start.
const QPixmap& picture() {
    static const QPixmap pixmap(ImageWidget::resourcePath(LocationWidget::kPicture));
    return pixmap;
}

double decimalOrZero(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && qIsFinite(value) ? value : 0.0;
}
}  // namespace

LocationWidget::LocationWidget(const ContentBean& note, QWidget* parent) : QWidget(parent), m_place(placeOf(note)) {
    setObjectName(QStringLiteral("locationWidget"));
    setCursor(Qt::PointingHandCursor);
    // The height depends on the two fonts, so a new text scale needs a new fixed size as well as a
    // repaint.
    ViewTheme::followTextScale(this, [this] {
        setFixedSize(bodySize());
        update();
    });
}

LocationWidget::Place LocationWidget::placeOf(const ContentBean& note) {
    Place place;
    place.location = note.attr.value(QStringLiteral("location")).toString();
    if (!note.attr.contains(QStringLiteral("label"))) return place;
    const QStringList parts = note.attr.value(QStringLiteral("label")).toString().split(QLatin1Char(','));
    place.title = parts.value(0);
    // Without a comma the whole label has become the title and the address stays empty. The place
    // is still returned and can be painted.
    if (parts.size() < 2) {
        LogUtils::e(QStringLiteral("定位信息获取失败 ") + note.id);
        return place;
    }
    place.address = parts.value(1);
    return place;
}

std::optional<QUrl> LocationWidget::mapHost() {
    QString text = AppSettings::value(QStringLiteral("PARVOK_MAP_HOST"), QStringLiteral("map/host")).trimmed();
    // A setting of blanks only counts as not set and falls back to the default.
    if (text.isEmpty()) text = kDefaultMapHost;
    QUrl host(text, QUrl::StrictMode);
    const QString scheme = host.scheme().toLower();
    // A bare host name without a scheme parses as a relative path, so it fails the scheme test and
    // is refused.
    if (!host.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        host.host().isEmpty()) {
        LogUtils::e(QStringLiteral("地图地址设置无效 =======> ") + text);
        return std::nullopt;
    }
    return host;
}

std::optional<QUrl> LocationWidget::markerUrl(const QString& location) {
    const QStringList parts = location.split(QLatin1Char(','));
    // An empty location splits into one empty part and ends here too.
    if (parts.size() < 2) return std::nullopt;
    std::optional<QUrl> url = mapHost();
    if (!url) return std::nullopt;
    // The C locale writes a decimal point whatever the system language, which keeps the comma free
    // to separate the two numbers. "116.40 ,x" becomes "116.4,0".
    const QLocale c = QLocale::c();
    const QString position = c.toString(decimalOrZero(parts.at(0)), 'g', QLocale::FloatingPointShortest) +
                             QLatin1Char(',') +
                             c.toString(decimalOrZero(parts.at(1)), 'g', QLocale::FloatingPointShortest);
    // Path, query and fragment of the configured host are all replaced; its scheme, host and port
    // stay.
    url->setPath(QStringLiteral("/marker"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("position"), position);
    url->setQuery(query);
    url->setFragment(QString());
    return url;
}

void LocationWidget::open(const Place& place) {
    if (const std::optional<QUrl> url = markerUrl(place.location)) Utils::openUrl(url->toString(QUrl::FullyEncoded));
}

QSize LocationWidget::bodySize() {
    return {kPictureWidth, titleHeight() + kLineGap + addressHeight() + kLineGap + kPictureHeight};
}

void LocationWidget::paint(QPainter* painter, const QRect& rect, const Place& place) {
    painter->save();
    // A wider rectangle does not stretch the texts beyond the picture's width; a narrower one
    // elides them earlier.
    const int width = qMin(rect.width(), kPictureWidth);
    QRect line(rect.left(), rect.top(), width, titleHeight());
    QFont title = ViewTheme::font(kTitlePx);
    painter->setFont(title);
    painter->setPen(kTitle);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(place.title, Qt::ElideRight, width));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get past it. A line
    // at top 0 with height 20 has bottom 19, and the next one starts at 24.
    line = QRect(rect.left(), line.bottom() + 1 + kLineGap, width, addressHeight());
    const QFont address = ViewTheme::font(kAddressPx);
    painter->setFont(address);
    painter->setPen(ViewTheme::kGrey);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(address).elidedText(place.address, Qt::ElideRight, width));
    const QRectF frame(rect.left(), line.bottom() + 1 + kLineGap, kPictureWidth, kPictureHeight);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame, kCorner, kCorner);
    // Intersecting keeps a clip the caller has already set, so the picture cannot spill outside
    // it. restore() gives that clip back.
    painter->setClipPath(clip, Qt::IntersectClip);
    if (picture().isNull())
        painter->fillRect(frame, kNoPicture);
    else
        painter->drawPixmap(frame, picture(), QRectF(picture().rect()));
    painter->restore();
}

void LocationWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(&painter, rect(), m_place);
}

void LocationWidget::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the widget opens nothing, so dragging off cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open(m_place);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
