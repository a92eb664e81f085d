/*
 * Shows the related notes under a row with their count and a toggle, and keeps one holder widget
 * per note so that a single entry can be redrawn in place. The pane decides nothing about hiding:
 * a click on the toggle goes to the controller, whose bus event comes back as a full rebuild,
 * while entryRefresh redraws one entry. Editing callbacks find their note in the controller's list
 * by unique id, change it there and then redraw its holder.
 */
#include "pages/content_type_page/related_page/widget/relate_content_right.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/relate_helper.h"
#include "pages/content_type_page/related_page/widget/relate_content_right_controller.h"
#include "utils/async.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "widget/common/status_views.h"
#include "widget/image_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kChecked = QStringLiteral("assets/svg/ic_checkbox_checked.svg");
const QString kUnchecked = QStringLiteral("assets/svg/ic_checkbox_unchecked.svg");
const QColor kGreen(0x08, 0xB8, 0x60);
}  // namespace

RelateContentRight::RelateContentRight(const ContentBean& source, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("relateContentRight"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(15, 0, 15, 0);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("relateCount"));
    m_count->setStyleSheet(QStringLiteral("color:#081131;font-size:14px;"));
    row->addWidget(m_count);
    row->addStretch(1);
    m_toggle = new QWidget(header);
    m_toggle->setObjectName(QStringLiteral("relateHideSameTag"));
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->installEventFilter(this);
    auto* toggleRow = new QHBoxLayout(m_toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(4);
    m_check = ImageWidget::showSvg(kUnchecked, QColor(), 16, 16, {}, m_toggle);
    // The icon and the text let the mouse through, so a click on either lands on m_toggle, the
    // widget the event filter watches.
    m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
    toggleRow->addWidget(m_check);
    auto* text = new QLabel(QStringLiteral("隐藏同标签笔记"), m_toggle);
    text->setStyleSheet(QStringLiteral("color:#7C838E;font-size:13px;"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    toggleRow->addWidget(text);
    row->addWidget(m_toggle);
    column->addWidget(header);

    m_empty = new EmptyView(this);
    column->addWidget(m_empty, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's colour shows through the list.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_controller = ServiceRegistry::find<RelateContentRightController>();
    if (m_controller) {
        // Both subscriptions stand before the fetch is sent, so no result can be announced
        // unheard. The rebuild in between draws the list the controller holds now; the fetch's
        // result arrives later through the bus.
        eventBus().on(RelateContentRightController::eventName, this, [this](const QVariant&) { rebuild(); });
        connect(m_controller, &RelateContentRightController::entryRefresh, this,
                [this](const QString& id) { rebuildEntry(id); });
    }
    rebuild();
    if (m_controller) m_controller->fetchRelateContentRight(source);
}

RelateContentRight::~RelateContentRight() { eventBus().offOwner(RelateContentRightController::eventName, this); }

bool RelateContentRight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_toggle && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Only the controller's state changes here; the check mark, count and list follow when it
        // announces the change.
        if (m_controller) m_controller->isHideSameTagChange();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RelateContentRight::rebuild() {
    const bool on = m_controller && m_controller->isHideSameTag.value();
    m_check->setAsset(on ? kChecked : kUnchecked);
    m_check->setColor(on ? kGreen : QColor());
    m_count->setText(QString::number(m_controller ? m_controller->getNoteListLength() : 0) + QStringLiteral("条相关笔记"));
    // The empty view follows the size of the list, not the count of shown notes: with 3 related
    // notes all hidden, the count reads 0 and the scroll area stays.
    const bool empty = !m_controller || m_controller->relateList.isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    // The map holds plain pointers into the old list, so it is emptied before that list is handed
    // over for deletion.
    m_entries.clear();
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("relateList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_controller) {
        for (int i = 0; i < m_controller->relateList.size(); ++i) {
            const ContentBean& note = m_controller->relateList.at(i);
            // Hidden notes get a holder too. It keeps their place in the column, so rebuildEntry
            // can fill it later without moving the others.
            auto* holder = new QWidget(list);
            auto* inner = new QVBoxLayout(holder);
            inner->setContentsMargins(0, 0, 0, 0);
            fillEntry(holder, note, i);
            m_entries.insert(note.uniqueId, holder);
            column->addWidget(holder);
        }
    }
    column->addStretch(1);
    // takeWidget gives the old list back to this code, which must delete it. Deletion is deferred
    // because a button inside that list may have led to this call.
    if (QWidget* old = m_scroll->takeWidget()) old->deleteLater();
    list->setStyleSheet(QStringLiteral("#relateList{background:transparent;}"));
    m_scroll->setWidget(list);
}

// Redraws one note inside its existing holder, which leaves its place and the other entries
// untouched. An id without a holder, or no longer in the list, changes nothing. The count is set
// again because the changed note may have become hidden or shown.
void RelateContentRight::rebuildEntry(const QString& uniqueId) {
    QWidget* holder = m_entries.value(uniqueId);
    if (!holder || !m_controller) return;
    for (int i = 0; i < m_controller->relateList.size(); ++i) {
        if (m_controller->relateList.at(i).uniqueId != uniqueId) continue;
        // The editor whose button runs this goes after the call.
        for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Deletion waits for the event loop, so the old child is hidden first; otherwise it
            // would share the holder's layout with the new one until then.
            child->hide();
            child->deleteLater();
        }
        fillEntry(holder, m_controller->relateList.at(i), i);
        m_count->setText(QString::number(m_controller->getNoteListLength()) + QStringLiteral("条相关笔记"));
        return;
    }
}

// Needs a live m_controller, which both callers check first. A note that is not shown leaves its
// holder hidden and without new content.
void RelateContentRight::fillEntry(QWidget* holder, const ContentBean& note, int index) {
    const bool shown = m_controller->isShown(note);
    holder->setVisible(shown);
    if (!shown) return;
    QPointer<RelateContentRight> self(this);
    // The callbacks keep the id, not the reference or the index: the list may be reloaded while an
    // editor is open, and either could then point at another note or at none.
    const QString id = note.uniqueId;
    const auto close = [self, id] {
        if (!self || !self->m_controller) return;
        for (ContentBean& n : self->m_controller->relateList)
            if (n.uniqueId == id) n.isEditing = false;
        ContentController::isInPlaceEditing = false;
        self->rebuildEntry(id);
    };
    RelateHelper::ItemOptions options;
    options.side = QStringLiteral("right");
    options.index = index;
    options.isCalculated = true;
    options.onCancel = close;
    options.onSaved = [self, id, close](const ContentBean& saved) {
        if (self && self->m_controller) {
            for (ContentBean& n : self->m_controller->relateList)
                if (n.uniqueId == id) {
                    // The hide mark belongs to this list and not to the saved note, so it is
                    // carried over the assignment; a note marked true before saving is still
                    // marked true after it.
                    const bool hidden = n.isHideSameTag;
                    n = saved;
                    n.isHideSameTag = hidden;
                }
        }
        // Runs after the replacement, so an isEditing flag brought along by the saved note is
        // cleared as well before the entry is redrawn.
        close();
    };
    options.onEdit = [self, id] {
        if (!self || !self->m_controller) return;
        for (ContentBean& n : self->m_controller->relateList) {
            if (n.uniqueId != id || !RelateHelper::mayEdit(n)) continue;
            n.isEditing = true;
            ContentController::isInPlaceEditing = true;
            // Rebuilt after the card's own event: the card goes with it.
            postToLoop(self, [self, id] {
                if (self) self->rebuildEntry(id);
            });
        }
    };
    holder->layout()->addWidget(RelateHelper::buildItemContent(note, options, holder));
}
