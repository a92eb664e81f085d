/*
 * Runs one preview window: a toolbar over a gallery view, with button, wheel, key and messenger
 * input turned into calls on that view. The gallery comes from the start arguments or from a
 * message, and both ways end in setGallery. The page buttons animate a position; each step passes
 * through onPosition, which resets scale and turns when the rounded page changes. The view holds
 * position, scale and quarter turns, while this class holds the page number, the last button zoom
 * and the measured size that later turns reuse.
 */
#include "widget/media/image_preview_page_windows.h"

#include "media/preview_rules.h"
#include "media/utils_image.h"
#include "utils/event_bus.h"
#include "widget/image_widget.h"
#include "widget/media/media_resources.h"
#include "widget/media/preview_gallery_view.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {
// "currentIndex" read from its text form; 0 when absent or not a number.
int startIndexOf(const QJsonValue& value) {
    // A JSON number is cut to its whole part, so 2.9 gives 2. Text must be a whole number: "2"
    // gives 2, but "2.5" gives 0. The range is not checked here, as setGallery clamps it.
    if (value.isDouble()) return int(value.toDouble());
    bool ok = false;
    const int index = value.toString().toInt(&ok);
    return ok ? index : 0;
}
}  // namespace

ImagePreviewPageWindows::ImagePreviewPageWindows(int windowId, const QJsonObject& arguments, QWidget* parent)
    : QWidget(parent), m_windowId(windowId) {
    initMediaResources();
    setObjectName(QStringLiteral("previewWindow%1").arg(windowId));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    m_view = new PreviewGalleryView(this);
    column->addWidget(m_view, 1);
    connect(m_view, &PreviewGalleryView::previousRequested, this, &ImagePreviewPageWindows::goToPreviousPage);
    connect(m_view, &PreviewGalleryView::nextRequested, this, &ImagePreviewPageWindows::goToNextPage);

    m_pageMotion = new QVariantAnimation(this);
    m_pageMotion->setDuration(kPageMs);
    m_pageMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_pageMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& position) { onPosition(position.toDouble()); });

    // Without a screen the size is invalid, its sides below zero, and setScreenSize then takes the
    // fallback.
    const QSize screen = this->screen() ? this->screen()->geometry().size() : QSize();
    setScreenSize(QSizeF(screen));
    m_startIndex = startIndexOf(arguments.value(QStringLiteral("currentIndex")));
    // When "args2" is no array, hasGallery() stays false until a message brings the pictures.
    const QJsonValue pictures = arguments.value(QStringLiteral("args2"));
    if (pictures.isArray()) setGallery(PreviewGallery::fromJson(pictures.toArray()), m_startIndex);
    // The main window sends the gallery once this window has connected.
    eventBus().on(QStringLiteral("multiWindowManager"), this, [this](const QVariant& v) { onWindowCall(v); });
}

QWidget* ImagePreviewPageWindows::buildToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("previewToolbar"));
    bar->setFixedHeight(kToolbarHeight);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kToolbarIndent, 0, 0, 0);
    row->setSpacing(kButtonGap);
    const struct {
        const char* name;
        const char* asset;
        int px;
        void (ImagePreviewPageWindows::*action)();
    } buttons[] = {
        {"previewPrevious", "assets/svg/ic_pic_pre.svg", 20, &ImagePreviewPageWindows::goToPreviousPage},
        {"previewNext", "assets/svg/ic_pic_next.svg", 20, &ImagePreviewPageWindows::goToNextPage},
        {"previewZoomOut", "assets/svg/ic_pic_zoomIn.svg", 20, &ImagePreviewPageWindows::zoomOut},
        {"previewZoomIn", "assets/svg/ic_pic_zoomOut.svg", 20, &ImagePreviewPageWindows::zoomIn},
    };
    for (const auto& b : buttons) {
        // The action is copied into the lambda because the table is a local array, gone by the
        // time a button is clicked.
        auto* icon = ImageWidget::showSvg(
            QString::fromLatin1(b.asset), QColor(), b.px, b.px, [this, action = b.action] { (this->*action)(); }, bar);
        icon->setObjectName(QString::fromLatin1(b.name));
        icon->setCursor(Qt::PointingHandCursor);
        row->addWidget(icon);
    }
    // Built outside the table because rotateLeft takes a parameter and so does not fit the table's
    // pointer type.
    auto* rotate = ImageWidget::showSvg(
        QStringLiteral("assets/svg/ic_pic_rotate.svg"), QColor(), 15, 15, [this] { rotateLeft(); }, bar);
    rotate->setObjectName(QStringLiteral("previewRotate"));
    rotate->setCursor(Qt::PointingHandCursor);
    row->addWidget(rotate);
    row->addStretch(1);
    return bar;
}

const QList<Media>& ImagePreviewPageWindows::pictures() const { return m_view->pictures(); }
int ImagePreviewPageWindows::quarterTurns() const { return m_view->quarterTurns(); }
std::optional<double> ImagePreviewPageWindows::currentScale() const { return m_view->currentScale(); }

void ImagePreviewPageWindows::setScreenSize(const QSizeF& screen) {
    m_screen = screen.width() > 0 && screen.height() > 0 ? screen : PreviewRules::kFallbackScreen;
}

void ImagePreviewPageWindows::setGallery(const QList<Media>& pictures, int startIndex) {
    m_hasGallery = true;
    // A page motion still running would move the new gallery along the old one's positions.
    m_pageMotion->stop();
    // With three pictures, 7 becomes 2 and -1 becomes 0. An empty gallery gets 0, because qBound
    // needs an upper limit that is not below the lower one.
    m_startIndex = pictures.isEmpty() ? 0 : qBound(0, startIndex, int(pictures.size()) - 1);
    m_currentPage = m_startIndex;
    m_view->setPictures(pictures);
    m_view->setPosition(m_startIndex);
    // The position was set on the view directly, not through onPosition, so scale and turns have
    // to be reset here, even when the page number stays the same.
    m_view->setScale(std::nullopt);
    resetRotation();
}

void ImagePreviewPageWindows::onWindowCall(const QVariant& argument) {
    const QVariantMap call = argument.toMap();
    // Only the main window (id 0) reaches a sub-window; anything else is not ours.
    if (!call.contains(QStringLiteral("fromWindowId")) || call.value(QStringLiteral("fromWindowId")).toInt() != 0)
        return;
    // The sender check above needs contains(), because a missing id would also read as 0 and pass
    // for the main window.
    const QVariantMap method = call.value(QStringLiteral("call")).toMap();
    if (method.value(QStringLiteral("method")).toString() != QLatin1String("onSend")) return;
    const QString message = method.value(QStringLiteral("arguments")).toString();
    // A message that yields no gallery leaves the pictures on show as they are.
    if (auto gallery = m_transfer.take(QStringView(message)))
        setGallery(std::move(gallery->pictures), gallery->currentIndex);
}

void ImagePreviewPageWindows::onPosition(double position) {
    m_view->setPosition(position);
    // The page changes halfway: moving from 1 to 2, position 1.4 still counts as page 1 and 1.5 as
    // page 2. Returning early on the same page keeps the user's zoom and turn from being reset at
    // each step.
    const int page = int(std::lround(position));
    if (page == m_currentPage) return;
    m_currentPage = page;
    // A new picture starts upright and fitted.
    m_view->setScale(std::nullopt);
    resetRotation();
}

void ImagePreviewPageWindows::resetRotation() {
    // The measured size goes with the turns, since it belongs to the picture that was turned. The
    // scale is left alone, so callers that want a fitted picture clear it themselves.
    m_view->setQuarterTurns(0);
    m_measured.reset();
}

void ImagePreviewPageWindows::goToNextPage() {
    resetRotation();
    const double position = m_view->position();
    // For an empty gallery the limit is -1, so no motion starts.
    if (position >= pictures().size() - 1) return;
    m_pageMotion->stop();
    m_pageMotion->setStartValue(position);
    // The target is counted from the nearest page, not from the last target, so a click during a
    // motion starts from where the view stands. With four pictures, a click at 0.3 heads for 1 and
    // one at 0.7 heads for 2.
    m_pageMotion->setEndValue(double(std::lround(position) + 1));
    m_pageMotion->start();
}

void ImagePreviewPageWindows::goToPreviousPage() {
    resetRotation();
    const double position = m_view->position();
    if (position <= 0) return;
    m_pageMotion->stop();
    m_pageMotion->setStartValue(position);
    // Counted from the nearest page as well: from 2.0 or from 1.7 the motion ends at 1.
    m_pageMotion->setEndValue(double(std::lround(position) - 1));
    m_pageMotion->start();
}

void ImagePreviewPageWindows::zoomIn() {
    // The view's scale is empty while the picture is fitted, so the last button zoom is passed
    // along too. Wheel steps and rotation fits change only the view's scale and leave m_zoomValue
    // as it was.
    m_zoomValue = PreviewRules::buttonScale(m_view->currentScale(), m_zoomValue, PreviewRules::kButtonStep);
    m_view->setScale(m_zoomValue);
}

void ImagePreviewPageWindows::zoomOut() {
    m_zoomValue = PreviewRules::buttonScale(m_view->currentScale(), m_zoomValue, -PreviewRules::kButtonStep);
    m_view->setScale(m_zoomValue);
}

void ImagePreviewPageWindows::wheelEvent(QWheelEvent* event) {
    // A wheel turned away from the user scrolls up, which zooms in.
    const QPoint delta = !event->pixelDelta().isNull() ? event->pixelDelta() : event->angleDelta();
    // The sign is flipped, so a wheel turned away, with a delta of 120, arrives as -120. The finer
    // pixel delta wins when the device reports one.
    m_view->setScale(PreviewRules::wheelScale(m_view->currentScale(), -delta.y()));
    event->accept();
}

void ImagePreviewPageWindows::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    event->accept();
    close();
}

// Finds the picture's size in the cheapest way at hand: the one kept from an earlier turn, the one
// the view has loaded, or a measurement that answers later. `done` is not called when the page has
// no picture, or when the user has moved to another page before the measurement arrives.
void ImagePreviewPageWindows::rotateLeft(std::function<void()> done) {
    const int page = m_currentPage;
    if (page < 0 || page >= pictures().size()) return;
    if (m_view->quarterTurns() != 0 && m_measured) {
        turnWith(*m_measured);
        if (done) done();
        return;
    }
    // A picture on show has its size at hand; another one is measured.
    if (const std::optional<QSize> loaded = m_view->loadedSize(page)) {
        turnWith(QSizeF(*loaded));
        if (done) done();
        return;
    }
    Utils::getImageDimensions(pictures()[page].url, false, this, [this, page, done](std::optional<QSizeF> size) {
        // The page was captured at the click. Without this check a late answer would turn
        // whichever picture is shown now.
        if (page != m_currentPage) return;
        // A picture that cannot be measured is turned as if it had the fallback size.
        turnWith(size.value_or(PreviewRules::kFallbackScreen));
        if (done) done();
    });
}

void ImagePreviewPageWindows::turnWith(const QSizeF& measured) {
    // Kept so that the next turn of this picture needs no new measurement.
    m_measured = measured;
    const int turns = PreviewRules::rotateLeft(m_view->quarterTurns());
    m_view->setQuarterTurns(turns);
    // The fit gets the unturned size together with the turns. Scale and window size come from the
    // same result and belong together; when the page is embedded in another widget only the scale
    // is applied.
    const PreviewRules::Fit fit = PreviewRules::adjustImageSize(measured, turns, m_screen);
    m_view->setScale(fit.scale);
    // The window is this process's own, so it takes the fitted size itself.
    if (isWindow()) resize(fit.window.toSize());
}
