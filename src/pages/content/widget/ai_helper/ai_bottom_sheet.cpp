/*
 * Lays a dim layer over a host window and reparents the shared pane from
 * AiHelperContentWidget::instance into a panel at the bottom. An event filter on the window reruns
 * place() at each resize. A click on the layer, Escape and the pane's own signal all end in
 * dismiss(), which emits closed() before the deferred deletion.
 */
#include "pages/content/widget/ai_helper/ai_bottom_sheet.h"

#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

AiBottomSheet::AiBottomSheet(QWidget* window) : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("AiBottomSheet"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("aiSheetPanel"));
    // Without this, a press that no child of the panel accepts would travel up to the sheet and
    // close it through mousePressEvent.
    m_panel->setAttribute(Qt::WA_NoMousePropagation);
    auto* fill = new QVBoxLayout(m_panel);
    fill->setContentsMargins(0, 0, 0, 0);
    AiHelperContentWidget* pane = AiHelperContentWidget::instance([] {}, true);
    pane->setParent(m_panel);
    fill->addWidget(pane);
    pane->show();
    connect(pane, &AiHelperContentWidget::closeSheetRequested, this, &AiBottomSheet::dismiss);
    m_window->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
}

AiBottomSheet::~AiBottomSheet() {
    if (m_window) m_window->removeEventFilter(this);
}

AiHelperContentWidget* AiBottomSheet::pane() const { return m_panel->findChild<AiHelperContentWidget*>(); }

void AiBottomSheet::dismiss() {
    if (m_closed) return;
    // Set before closed() goes out, so a slot that calls dismiss() again returns at once.
    m_closed = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

void AiBottomSheet::place() {
    setGeometry(m_window->rect());
    // A window 800 high gives 450, so the panel starts at y 350.
    const int height = int(m_window->height() * kHeightRatio);
    m_panel->setGeometry(0, m_window->height() - height, m_window->width(), height);
}

bool AiBottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void AiBottomSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138)); }

void AiBottomSheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
    dismiss();
}

void AiBottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return dismiss();
    QWidget::keyPressEvent(event);
}
