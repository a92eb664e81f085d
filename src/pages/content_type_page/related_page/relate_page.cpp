/*
 * Builds the related-notes dialog: a header over two panes, with a state object that owns the
 * dialog's link to the rest of the program. The state registers the controllers of both panes and
 * listens for note updates on the event bus. An update goes to the left pane for the note the
 * dialog was opened on, to the right pane for another note, or closes the dialog. dispose() ends
 * the listening and the registrations, and must come after the panes are gone or the dialog has
 * closed.
 */
#include "pages/content_type_page/related_page/relate_page.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content_type_page/related_page/widget/relate_content_left.h"
#include "pages/content_type_page/related_page/widget/relate_content_left_controller.h"
#include "pages/content_type_page/related_page/widget/relate_content_right.h"
#include "pages/content_type_page/related_page/widget/relate_content_right_controller.h"
#include "pages/content_type_page/related_page/widget/relate_header.h"
#include "utils/service_registry.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QVBoxLayout>

RelatePageState::RelatePageState(const ContentBean& firstNote, QObject* parent)
    : QObject(parent), m_firstNote(firstNote) {
    // The pointers are kept so that dispose() can tell its own controllers from those of a later
    // dialog.
    m_left = ServiceRegistry::put<RelateContentLeftController>(std::make_unique<RelateContentLeftController>());
    m_right = ServiceRegistry::put<RelateContentRightController>(std::make_unique<RelateContentRightController>());
    m_right->setFirstNoteId(firstNote.uniqueId);
    m_token = eventBus().on(ContentListController::kRelatePageUpdate, this,
                            [this](const QVariant& v) { onPageUpdate(v); });
}

RelatePageState::~RelatePageState() { dispose(); }

void RelatePageState::dispose() {
    // The frame's close, the page's destructor and this object's destructor may all call
    // dispose(), so calls after the first do nothing.
    if (m_disposed) return;
    m_disposed = true;
    eventBus().off(ContentListController::kRelatePageUpdate, m_token);
    // Only its own: a dialog opened since has registered its controllers.
    if (ServiceRegistry::find<RelateContentRightController>() == m_right) ServiceRegistry::remove<RelateContentRightController>();
    if (ServiceRegistry::find<RelateContentLeftController>() == m_left) ServiceRegistry::remove<RelateContentLeftController>();
}

// Reloads both panes in the open dialog. The first note stays the one given to the constructor, so
// onPageUpdate() still compares with that.
void RelatePageState::updateContent(const ContentBean& note) {
    if (auto* left = ServiceRegistry::find<RelateContentLeftController>()) left->fetchRelateContentLeft(note.uniqueId);
    if (auto* right = ServiceRegistry::find<RelateContentRightController>()) right->fetchRelateContentRight(note);
}

void RelatePageState::onPageUpdate(const QVariant& argument) {
    // The notes workspace announces the note in its JSON form; anything
    // else, or a note without its unique id, is not a note.
    QVariantMap map;
    if (argument.metaType() == QMetaType::fromType<QJsonObject>())
        map = argument.toJsonObject().toVariantMap();
    else if (argument.metaType() == QMetaType::fromType<QVariantMap>())
        map = argument.toMap();
    const QVariant id = map.value(QStringLiteral("unique_id"));
    // The id must be a string: a number such as 42 is refused, not converted.
    if (id.metaType() != QMetaType::fromType<QString>() || id.toString().isEmpty()) return;
    const ContentBean note = ContentBean::fromJson(map);
    if (note.uniqueId != m_firstNote.uniqueId) {
        if (auto* right = ServiceRegistry::find<RelateContentRightController>()) right->refreshListUI(note);
        return;
    }
    // A missing status counts as 1. The first note with status 1 is refreshed in the left pane;
    // with another value, such as 2, it closes the dialog.
    if (note.status.value_or(1) == 1) {
        if (auto* left = ServiceRegistry::find<RelateContentLeftController>()) left->refreshListUI(note);
        return;
    }
    Q_EMIT closeRequested();
}

RelatePage::RelatePage(const ContentBean& note, std::function<void(RelatePageState*)> onStarted, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("relatePage"));
    // Made before the panes, so that both controllers are registered when the panes are
    // constructed.
    m_state = new RelatePageState(note, this);
    if (onStarted) onStarted(m_state);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("relatePanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#relatePanel{background:#F5F6F8;border-top-left-radius:8px;"
                                          "border-top-right-radius:8px;}"));
    m_panel->installEventFilter(this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new RelateHeader([this] { Q_EMIT m_state->closeRequested(); }, m_panel);
    column->addWidget(m_header);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 0, 5, 0);
    row->setSpacing(10);
    m_left = new RelateContentLeft(note.uniqueId, m_panel);
    m_right = new RelateContentRight(note, m_panel);
    // Both panes have stretch 1 and share the width equally. The left one is aligned to the top,
    // while the right one fills the height.
    row->addWidget(m_left, 1, Qt::AlignTop);
    row->addWidget(m_right, 1);
    column->addLayout(row, 1);
}

RelatePage::~RelatePage() {
    // The panes go with their listeners before the controllers they read.
    delete m_panel;
    m_state->dispose();
}

QSize RelatePage::sizeHint() const {
    // The dialog fills the frame it is shown in.
    return parentWidget() ? parentWidget()->size() : QSize(1200, 800);
}

void RelatePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Leaves kMargin free at the left, top and right, and lets the panel reach the bottom edge.
    m_panel->setGeometry(rect().adjusted(kMargin, kMargin, -kMargin, 0));
}

void RelatePage::mousePressEvent(QMouseEvent* event) {
    // Outside the panel the frame's own tap handling closes the dialog.
    event->ignore();
}

bool RelatePage::eventFilter(QObject* watched, QEvent* event) {
    // Taps on the panel go nowhere else.
    if (watched == m_panel && event->type() == QEvent::MouseButtonPress) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
