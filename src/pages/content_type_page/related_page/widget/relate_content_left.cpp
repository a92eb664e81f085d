/*
 * Draws one note in a scroll area and redraws it whenever its controller reports a change. The
 * constructor draws the note the controller already holds, then asks for the stored one, whose
 * `updated` signal leads to a second rebuild. The cancel, save and edit callbacks write to the
 * controller's note, set the shared in-place editing flag to match, and rebuild. Without a
 * controller in the registry the pane stays an empty scroll area.
 */
#include "pages/content_type_page/related_page/widget/relate_content_left.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/relate_helper.h"
#include "pages/content_type_page/related_page/widget/relate_content_left_controller.h"
#include "utils/async.h"
#include "utils/service_registry.h"

#include <QScrollArea>
#include <QVBoxLayout>

RelateContentLeft::RelateContentLeft(const QString& sourceUniqueId, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("relateContentLeft"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's colour shows through the list.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    m_controller = ServiceRegistry::find<RelateContentLeftController>();
    if (!m_controller) return;
    connect(m_controller, &RelateContentLeftController::updated, this, [this] { rebuild(); });
    // Connecting before the fetch matters: the fetch emits `updated` before it returns, so a later
    // connection would miss it.
    m_controller->uniqueId = sourceUniqueId;
    rebuild();
    m_controller->fetchRelateContentLeft(sourceUniqueId);
}

// The registry entry is removed only while it is still this pane's controller, so one registered
// since then stays in place.
RelateContentLeft::~RelateContentLeft() {
    // The pane's end takes its controller with it (the page state does the same).
    if (m_controller && ServiceRegistry::find<RelateContentLeftController>() == m_controller)
        ServiceRegistry::remove<RelateContentLeftController>();
}

void RelateContentLeft::rebuild() {
    if (!m_controller) return;
    // The callbacks are handed to the item and may run after the pane has gone, so they test a
    // QPointer instead of using `this`.
    QPointer<RelateContentLeft> self(this);
    RelateHelper::ItemOptions options;
    options.side = QStringLiteral("left");
    options.index = 1;
    options.isCalculated = false;
    options.onCancel = [self] {
        if (!self || !self->m_controller) return;
        self->m_controller->note.isEditing = false;
        ContentController::isInPlaceEditing = false;
        self->rebuild();
    };
    options.onSaved = [self](const ContentBean& saved) {
        if (!self || !self->m_controller) return;
        self->m_controller->note = saved;
        self->m_controller->note.isEditing = false;
        ContentController::isInPlaceEditing = false;
        self->rebuild();
    };
    options.onEdit = [self] {
        if (!self || !self->m_controller || !RelateHelper::mayEdit(self->m_controller->note)) return;
        self->m_controller->note.isEditing = true;
        ContentController::isInPlaceEditing = true;
        // The flags are set at once, but the rebuild waits for the event loop, because it replaces
        // the very card whose event is still running.
        postToLoop(self, [self] {
            if (self) self->rebuild();
        });
    };
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("relateLeftHolder"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    m_item = RelateHelper::buildItemContent(m_controller->note, options, holder);
    column->addWidget(m_item);
    column->addStretch(1);
    // The old entry may be the editor whose button runs this: it goes later.
    if (QWidget* old = m_scroll->takeWidget()) old->deleteLater();
    holder->setAutoFillBackground(false);
    holder->setStyleSheet(QStringLiteral("#relateLeftHolder{background:transparent;}"));
    m_scroll->setWidget(holder);
}
