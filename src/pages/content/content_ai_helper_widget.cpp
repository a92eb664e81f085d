/*
 * Drives an AI pane that opens as a side column or as a bottom sheet, chosen by the window's width
 * at each toggle. Toggle events and window resizes both end in openMonitor, which sets the
 * expanded flag and starts a slide. The slide feeds applyFactor, which turns a factor between 0
 * and 1 into this widget's fixed width, and its end builds or deletes the pane to match the flag.
 */
#include "pages/content/content_ai_helper_widget.h"

#include "ai_helper/ai_helper_config_util.h"
#include "pages/content/widget/ai_helper/ai_bottom_sheet.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "utils/event_bus.h"

#include <QEvent>
#include <cmath>
#include <QVariantAnimation>

ContentAiHelperWidget::ContentAiHelperWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentAiHelperWidget"));
    AiHelperConfigUtil::instance().getAiConfig();
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyFactor(v.toDouble()); });
    connect(m_slide, &QVariantAnimation::finished, this, &ContentAiHelperWidget::onSlideFinished);
    eventBus().on(kEvent, this, [this](const QVariant& v) {
        if (v.metaType().id() != QMetaType::Bool) return;
        openMonitor(v.toBool());
    });
    applyFactor(0);
}

ContentAiHelperWidget::~ContentAiHelperWidget() {
    eventBus().offOwner(kEvent, this);
    if (m_watched) m_watched->removeEventFilter(this);
    // The sheet is created on the top-level window, not on this widget, so it is deleted here.
    if (m_sheet) delete m_sheet.data();
}

AiHelperContentWidget* ContentAiHelperWidget::pane() const {
    AiHelperContentWidget* pane = AiHelperContentWidget::current();
    // The current instance may have another parent; it counts as the side pane only while this
    // widget holds it.
    return pane && pane->parentWidget() == this ? pane : nullptr;
}

// ---- the toggle and the window ------------------------------------------------------------

void ContentAiHelperWidget::openMonitor(bool value) {
    watchWindow();
    if (windowWidth() >= kWideWindow) {
        m_sheetOpen = false;
        // The flag is flipped, not taken from value: with the pane closed, false opens it too. The
        // value only decides whether the content is built before the slide.
        m_expanded = !m_expanded;
        // An opening pane slides in with its content; a closing one keeps it
        // until the slide ends.
        if (value) {
            m_built = m_expanded;
            if (m_built) build();
        }
        slideTo(m_expanded);
        return;
    }
    // Every press opens the sheet, whatever the toggle says.
    m_sheetOpen = true;
    m_expanded = false;
    slideTo(false);
    openSheet();
}

void ContentAiHelperWidget::onWindowResize(int width) {
    // openMonitor flips the flag, so it must still be false here for the call to open the pane.
    // From 700 to 800 with the sheet open, the sheet goes and the pane slides in.
    if (width >= kWideWindow && m_sheetOpen && !m_expanded) {
        if (m_sheet) m_sheet->dismiss();
        m_sheetOpen = false;
        openMonitor(true);
    } else if (width < kWideWindow && m_expanded) {
        // The narrow branch clears the flag, so further resizes below the limit do not come back
        // here.
        openMonitor(false);
    }
}

void ContentAiHelperWidget::openSheet() {
    if (m_sheet) return;
    QWidget* top = window();
    m_sheet = new AiBottomSheet(top);
    connect(m_sheet.data(), &AiBottomSheet::closed, this, [this] { m_sheetOpen = false; });
}

void ContentAiHelperWidget::watchWindow() {
    QWidget* top = window();
    // The top-level window changes when this widget is moved to another one, so the filter is
    // checked again at each show and toggle.
    if (top == m_watched) return;
    if (m_watched) m_watched->removeEventFilter(this);
    m_watched = top;
    if (top != this) top->installEventFilter(this);
}

int ContentAiHelperWidget::windowWidth() const { return window()->width(); }

bool ContentAiHelperWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::Resize) onWindowResize(m_watched->width());
    return QWidget::eventFilter(watched, event);
}

void ContentAiHelperWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
}

// ---- the side pane ---------------------------------------------------------------------------

void ContentAiHelperWidget::build() {
    if (pane()) return;
    AiHelperContentWidget* made = AiHelperContentWidget::instance([] {}, false);
    made->setParent(this);
    connect(made, &AiHelperContentWidget::sideWidthChanged, this, [this] { applyFactor(m_factor); },
            Qt::UniqueConnection);
    // setParent hides a widget, so it has to be shown again.
    made->show();
    applyFactor(m_factor);
}

void ContentAiHelperWidget::slideTo(bool expanded) {
    const double target = expanded ? 1 : 0;
    // Stopping in mid-slide does not emit finished, so a reversed slide skips the end step and
    // goes on from the factor reached.
    m_slide->stop();
    // Nothing to animate, so the end step runs directly.
    if (m_factor == target) return onSlideFinished();
    m_slide->setStartValue(m_factor);
    m_slide->setEndValue(target);
    m_slide->start();
}

void ContentAiHelperWidget::onSlideFinished() {
    m_built = m_expanded;
    // An opening announced as false (the toggle's flag drifts while the
    // bottom sheet is used) slides in the empty box: the pane comes now.
    if (m_built) build();
    // At once: a quick reopen must make a new pane, not find this one.
    else delete pane();
    applyFactor(m_factor);
}

int ContentAiHelperWidget::childWidth() const {
    const AiHelperContentWidget* shown = pane();
    return shown ? shown->sideWidth() : kEmptyWidth;
}

void ContentAiHelperWidget::applyFactor(double factor) {
    m_factor = factor;
    const int width = int(std::lround(factor * childWidth()));
    setFixedWidth(width);
    // Opening starts at width 0, where the flag keeps the widget shown; once closed it is hidden.
    setVisible(width > 0 || m_expanded);
    // The pane keeps its full width while the host is narrower, so a slide uncovers it instead of
    // squeezing its layout.
    if (AiHelperContentWidget* shown = pane()) shown->setGeometry(0, 0, childWidth(), height());
}

void ContentAiHelperWidget::resizeEvent(QResizeEvent*) {
    if (AiHelperContentWidget* shown = pane()) shown->setGeometry(0, 0, childWidth(), height());
}
