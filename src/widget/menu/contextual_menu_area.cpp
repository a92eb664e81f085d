/*
 * Turns a right-click over a wrapped child into a desktop context menu. One event filter,
 * installed on the area and its descendant widgets, remembers whether the last press was a lone
 * right mouse button and opens the menu on the release. The rows are worked out at that moment
 * from the row list and the two globals that the note views write, then turned into entries with
 * separators for NativeContextMenu. The menu reports an entry index, which is mapped back to a row
 * before the selection action runs.
 */
#include "widget/menu/contextual_menu_area.h"

#include "constants/nte_operate_event.h"
#include "platform/ui/native_context_menu.h"

#include <QChildEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <algorithm>

bool isTextSelected = false;
std::optional<CopyType> hoverCopyType;

namespace {
OperateItem copyRow() { return NteOperateEventExtension::description(NteOperateEvent::copy); }
OperateItem saveAsRow() { return NteOperateEventExtension::description(NteOperateEvent::downloadOther); }

// The right button must be the one button down: a right press while the left one is held gives a
// buttons() of both and is refused. An event without a pointing device counts as a mouse.
bool isSecondaryMousePress(const QMouseEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    const bool fromMouse = !device || device->type() == QInputDevice::DeviceType::Mouse;
    return fromMouse && event->button() == Qt::RightButton && event->buttons() == Qt::RightButton;
}
}  // namespace

ContextualMenuArea::ContextualMenuArea(QWidget* child, QList<OperateItem> rows, SelectionAction onSelected,
                                       CloseAction onClosed, QWidget* parent)
    : QWidget(parent), m_child(child), m_rows(std::move(rows)), m_onSelected(std::move(onSelected)),
      m_onClosed(std::move(onClosed)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) layout->addWidget(m_child);
    // addWidget has already made the child part of this area, so the walk reaches it; widgets
    // added later come in through ChildAdded.
    watch(this);
}

QList<OperateItem> ContextualMenuArea::menuRows(const QList<OperateItem>& rows, bool textSelected,
                                                std::optional<CopyType> copyType) {
    QList<OperateItem> out = (textSelected && copyType == CopyType::text) ? QList<OperateItem>{copyRow()} : rows;
    // An empty list stays empty even over an image, so handleClickPopUp() opens nothing and the
    // insert below can rely on a last row.
    if (out.isEmpty()) return out;
    const bool hasSaveAs =
        std::any_of(out.begin(), out.end(), [](const OperateItem& r) { return r.value == saveAsRow().value; });
    if (copyType == CopyType::image && !hasSaveAs) {
        if (out.size() == 1)
            out.append(saveAsRow());
        else
            out.insert(out.size() - 1, saveAsRow());
    }
    return out;
}

void ContextualMenuArea::watch(QObject* object) {
    // The area listens to the raw pointer events of its whole subtree, so a
    // child that takes the press (a text view) still opens the menu.
    object->installEventFilter(this);
    // Qt moves a filter that is installed again instead of calling it twice, so watching the same
    // subtree once more changes nothing.
    for (QObject* child : object->children())
        if (child->isWidgetType()) watch(child);
}

bool ContextualMenuArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // The new child may still be under construction here, so the code relies on no more than
        // its widget flag. Widgets it gains later arrive through its own ChildAdded, now that it
        // is watched.
        QObject* added = static_cast<QChildEvent*>(event)->child();
        if (added->isWidgetType()) watch(added);
        break;
    }
    // The press is noted but passed on, so the child still reacts to it. A later press of another
    // button overwrites the flag, and its release then opens nothing.
    case QEvent::MouseButtonPress:
        m_secondaryPress = isSecondaryMousePress(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease: {
        if (m_disabled || !m_secondaryPress) break;
        m_secondaryPress = false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The cast holds because watch() is given only this area and objects whose isWidgetType()
        // is true.
        auto* widget = static_cast<QWidget*>(watched);
        m_releasePosition = widget->mapTo(widget->window(), mouse->position().toPoint());
        handleClickPopUp(m_releasePosition);
        return true;
    }
    case QEvent::ContextMenu:
        // The card's own menu replaces any menu of the child views.
        if (!m_disabled) return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Three rows give five entries and a rowOfEntry of {0, -1, 1, -1, 2}, so entry 2 leads back to row
// 1.
QList<NativeContextMenu::Entry> ContextualMenuArea::menuEntries(const QList<OperateItem>& rows,
                                                                QList<int>& rowOfEntry) {
    QList<NativeContextMenu::Entry> entries;
    rowOfEntry.clear();
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            entries.append({QString(), true, true});
            rowOfEntry.append(-1);
        }
        entries.append({rows[i].label, true, false});
        rowOfEntry.append(i);
    }
    return entries;
}

void ContextualMenuArea::handleClickPopUp(const QPoint& windowPosition) {
    const QList<OperateItem> rows = menuRows(m_rows, isTextSelected, hoverCopyType);
    if (rows.isEmpty()) return;
    QList<int> rowOfEntry;
    const QList<NativeContextMenu::Entry> entries = ContextualMenuArea::menuEntries(rows, rowOfEntry);
    // The global can change while the menu is open and the pointer moves on, so the action gets
    // this copy.
    const std::optional<CopyType> captured = hoverCopyType;
    QPointer<ContextualMenuArea> self(this);
    // The callback holds its own copy of the rows, so setRows() during an open menu cannot shift
    // what an index means. An index out of range becomes -1, like a separator, and selects
    // nothing.
    m_menu = NativeContextMenu::show(
        window(), entries, windowPosition,
        [self, rows, rowOfEntry, captured](int index) {
            const int row = rowOfEntry.value(index, -1);
            if (self && row >= 0 && self->m_onSelected) self->m_onSelected(rows[row].value, captured);
        },
        [self] {
            if (self && self->m_onClosed) self->m_onClosed();
        });
}
