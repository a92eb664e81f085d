/*
 * Turns pointer positions over painted cards into hover states, taps, menus and tooltips. The
 * pointer handlers ask cardAt() what lies under the point and act on the part that was hit. A left
 * press records the card, header button and picture it began on, and the release acts only on that
 * same card. The hover state is kept in the delegate; this class sets it and asks for the rows to
 * be repainted. The menus hold copies of the note, since they stay open after the call that opened
 * them has returned.
 */
#include "pages/content/widget/content_list/card_pointer.h"

#include "pages/content/widget/append_record/append_record_tiles.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/extract_content/extract_content.h"
#include "pages/content/widget/location_widget.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"
#include "platform/ui/native_context_menu.h"
#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/menu/drop_menu_widget.h"

#include <QHelpEvent>
#include <QAbstractItemView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QToolTip>
#include <QVariantAnimation>

CardPointer::CardPointer(QAbstractItemView* view, NoteListModel* model, NoteListDelegate* delegate)
    : QObject(view), m_view(view), m_model(model), m_delegate(delegate) {
    m_hoverMotion = new QVariantAnimation(this);
    m_hoverMotion->setDuration(kHoverMs);
    m_hoverMotion->setStartValue(0.0);
    m_hoverMotion->setEndValue(1.0);
    // Each step passes the delegate's current key and item back unchanged and alters only the
    // level, so the animation needs no record of which card it runs for.
    connect(m_hoverMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& level) {
        m_delegate->setHover(m_delegate->hoverKey(), m_delegate->hoverItem(), level.toDouble());
        repaintRow(m_delegate->hoverKey());
    });
    // A list built anew shows each follow-up list as its record count says,
    // and its voice cards anew (their text shown, an interrupted polish resumed).
    connect(model, &QAbstractItemModel::modelReset, this, [] {
        AppendRecordTiles::instance().forgetLists();
        VoiceCards::instance().forgetCards();
    });
}

// An open "..." menu closes while the list is still whole: its close
// handler repaints a row.
CardPointer::~CardPointer() { delete m_dropMenu.data(); }

DropMenuWidget* CardPointer::dropMenu() const { return m_dropMenu; }
QMenu* CardPointer::contextMenu() const { return m_contextMenu; }

bool CardPointer::isMousePress(const QMouseEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    // An event that carries no device counts as a mouse press.
    return !device || device->type() == QInputDevice::DeviceType::Mouse;
}

void CardPointer::leave() {
    // Only the image type is dropped; any other copy type stays when the pointer leaves.
    if (hoverCopyType == CopyType::image) hoverCopyType = std::nullopt;
    for (const QString& key : AppendRecordTiles::instance().leave()) repaintRow(key);
    setHover(QString(), -1);
    m_view->viewport()->unsetCursor();
}

// Gives an invalid index for a point off the rows, on a card being edited in place, or in a part
// of the row outside the card. move(), press() and release() test that index before they read
// anything else. The order inside is fixed: the header is laid out from the geometry, and the hit
// test needs both.
CardPointer::CardAt CardPointer::cardAt(QPoint viewportPos) const {
    CardAt at;
    at.index = m_view->indexAt(viewportPos);
    if (!at.index.isValid() || at.index.data(NoteListModel::EditingRole).toBool()) return {};
    at.geometry = m_delegate->geometry(at.index, m_view->visualRect(at.index));
    at.header = m_delegate->header(at.index, at.geometry);
    at.hit = CustomCard::hitTest(at.geometry, at.header, viewportPos);
    if (at.hit.part == CustomCard::Hit::Part::none) return {};
    return at;
}

// Returns -1 unless the point is on a picture of an image grid. press() uses the result as an
// index into the note's attachments, so the two must keep the same order.
int CardPointer::imageUnder(const CardAt& at, QPoint viewportPos) const {
    if (at.hit.part != CustomCard::Hit::Part::tile || at.geometry.parts.tile != CardTile::imageGrid) return -1;
    return m_delegate->tiles().imageAt(*m_model->noteAt(at.index.row()), at.geometry.tile, viewportPos);
}

void CardPointer::repaintRow(const QString& key) {
    if (key.isEmpty()) return;
    // The row is looked up from the key at each call, since rows can move or vanish between
    // events; a key without a row is ignored.
    if (const int row = m_model->rowOf(key); row >= 0) m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
}

// Going to another card starts the shadow at 0, while moving between the buttons of one card keeps
// the level reached. Stepping onto a button 100 ms into the 200 ms run keeps about 0.5; once the
// run is over the level is 1.0. The card left and the card entered are both repainted.
void CardPointer::setHover(const QString& key, int item) {
    const QString before = m_delegate->hoverKey();
    if (key == before && item == m_delegate->hoverItem()) return;
    if (key != before) {
        // Stopped before the key changes, so a step of the old run cannot write its level onto the
        // new card, or go on when no card is hovered.
        m_hoverMotion->stop();
        m_delegate->setHover(key, item, 0);
        repaintRow(before);
        if (!key.isEmpty()) m_hoverMotion->start();
    } else {
        m_delegate->setHover(key, item, m_hoverMotion->state() == QAbstractAnimation::Running
                                            ? m_hoverMotion->currentValue().toDouble()
                                            : 1.0);
    }
    repaintRow(key);
}

void CardPointer::move(QPoint viewportPos) {
    const CardAt at = cardAt(viewportPos);
    if (!at.index.isValid()) return leave();
    // Over an image of the grid a copy takes the image (the context menu offers "另存为").
    const bool onImage = imageUnder(at, viewportPos) >= 0;
    if (onImage)
        hoverCopyType = CopyType::image;
    else if (hoverCopyType == CopyType::image)
        hoverCopyType = std::nullopt;
    // A header item that is no button counts as plain card and is passed to setHover() as -1.
    const bool onItem = at.hit.part == CustomCard::Hit::Part::headerItem && at.header.items[at.hit.item].isButton();
    setHover(at.index.data(NoteListModel::KeyRole).toString(), onItem ? at.hit.item : -1);
    const bool onTile = at.hit.part == CustomCard::Hit::Part::tile &&
                        m_delegate->tiles().isTappable(*at.geometry.parts.tile, *m_model->noteAt(at.index.row()),
                                                       at.geometry.tile, viewportPos);
    const bool onStrip = ExtractContent::partAt(*m_model->noteAt(at.index.row()), at.geometry, viewportPos) !=
                         ExtractContent::Part::none;
    // Called on its own line and not inside the condition below, where an earlier true term would
    // skip it: it also clears the record hover when the pointer has moved elsewhere on the card.
    const bool onRecord = hoverRecords(at, viewportPos);
    const bool tappable =
        onItem || onImage || onTile || onStrip || onRecord || at.hit.part == CustomCard::Hit::Part::location;
    if (tappable)
        m_view->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_view->viewport()->unsetCursor();
}

bool CardPointer::press(QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons, bool fromMouse) {
    // Reset by each press, so a right press followed by another button does not open the menu at a
    // later release.
    m_secondaryPress = false;
    const CardAt at = cardAt(pos);
    if (!at.index.isValid()) return false;
    const QString key = at.index.data(NoteListModel::KeyRole).toString();
    // A copy, so the note stays whole if one of the callbacks below changes the model.
    const ContentBean note = *m_model->noteAt(at.index.row());
    if (button == Qt::RightButton) {
        // Only a mouse press of the secondary button alone opens the menu.
        m_secondaryPress = fromMouse && buttons == Qt::RightButton;
        // The picture under the pointer is reported at the press, ahead of the menu, which opens
        // at the release.
        const int image = imageUnder(at, pos);
        const CardActions& actions = m_delegate->actions();
        if (image >= 0 && actions.imageCopy) actions.imageCopy(note.attachment[image].path, note.attachment[image].id);
        return true;
    }
    if (button != Qt::LeftButton) return true;
    // Kept for release(), which compares it with the card the pointer is on by then.
    m_pressKey = key;
    if (at.hit.part == CustomCard::Hit::Part::appendRecords) {
        // The follow-up list's presses are its own: no double click of the parent.
        m_pressItem = -1;
        AppendRecordTiles::instance().press(note, at.geometry.appendRecords, pos, m_delegate->tiles());
        return true;
    }
    const bool onButton =
        at.hit.part == CustomCard::Hit::Part::headerItem && at.header.items[at.hit.item].isButton();
    m_pressItem = onButton ? at.hit.item : -1;
    m_pressImage = imageUnder(at, pos);
    // A header button or a picture takes its own presses: two quick taps on them are no double click.
    if (m_pressItem >= 0 || m_pressImage >= 0) return true;
    const CardActions& actions = m_delegate->actions();
    // The order of the terms matters: m_doubleTap.press() is reached only when the note may be
    // edited, so presses on other notes are not recorded towards a double click.
    if (actions.isEdit && actions.isEdit(note) && m_doubleTap.press(key) && actions.dispatch)
        actions.dispatch(note, QStringLiteral("edit"), m_view, std::nullopt);
    return true;
}

bool CardPointer::release(QPoint pos, Qt::MouseButton button) {
    const CardAt at = cardAt(pos);
    if (button == Qt::RightButton) {
        // Read and cleared in one step, so a press opens one menu at most, and a release off the
        // cards leaves no mark behind.
        const bool secondary = std::exchange(m_secondaryPress, false);
        if (!at.index.isValid() || !secondary) return at.index.isValid();
        openContextMenu(*m_model->noteAt(at.index.row()), pos);
        return true;
    }
    if (button != Qt::LeftButton) return at.index.isValid();
    // The three marks are taken before the returns below, so a release that misses the cards
    // cannot leave them to a later one.
    const QString pressKey = std::exchange(m_pressKey, QString());
    const int pressItem = std::exchange(m_pressItem, -1);
    const int pressImage = std::exchange(m_pressImage, -1);
    if (!at.index.isValid()) return false;
    const QString key = at.index.data(NoteListModel::KeyRole).toString();
    // A drag from one card to another triggers nothing, but the event is still taken.
    if (key != pressKey) return true;
    const ContentBean note = *m_model->noteAt(at.index.row());
    // The first branch that fits takes the tap. A header item must be the one pressed; an item
    // that is no button was recorded as -1 and cannot match. The picture preview stands before the
    // tile's general tap, and a release on another picture than the one pressed goes on to the
    // later branches.
    if (at.hit.part == CustomCard::Hit::Part::headerItem && at.hit.item == pressItem) {
        const HeaderItem& item = at.header.items[at.hit.item];
        if (item.kind == HeaderItem::Kind::more)
            openDropMenu(at);
        else
            runHeaderItem(item, note, m_delegate->actions(), m_view);
    } else if (at.hit.part == CustomCard::Hit::Part::location) {
        LocationWidget::open(LocationWidget::placeOf(note));
    } else if (pressImage >= 0 && imageUnder(at, pos) == pressImage && m_delegate->actions().imagePreview) {
        m_delegate->actions().imagePreview(note, pressImage);
    } else if (const auto part = ExtractContent::partAt(note, at.geometry, pos); part != ExtractContent::Part::none) {
        ExtractContent::tap(note, part, m_view);
    } else if (at.hit.part == CustomCard::Hit::Part::appendRecords &&
               AppendRecordTiles::instance().release(note, at.geometry.appendRecords, pos, m_delegate->tiles(), m_view)) {
        // Reached only when the follow-up list's release() returned true; otherwise the row keeps
        // its measured height.
        remeasureRow(key);
    } else if (at.hit.part == CustomCard::Hit::Part::tile) {
        // A voice card's text shows, hides or unfolds: its row is measured again.
        if (m_delegate->tiles().tap(*at.geometry.parts.tile, note, at.geometry.tile, pos, m_view) &&
            *at.geometry.parts.tile == CardTile::voice)
            remeasureRow(key);
    }
    return true;
}

// Both paths repaint the rows that the follow-up lists name, whether the pointer has just left
// them or moved within one. Without that, a record could stay painted as hovered.
bool CardPointer::hoverRecords(const CardAt& at, QPoint viewportPos) {
    AppendRecordTiles& records = AppendRecordTiles::instance();
    if (at.hit.part != CustomCard::Hit::Part::appendRecords) {
        for (const QString& key : records.leave()) repaintRow(key);
        return false;
    }
    const AppendRecordTiles::Hover hover = records.hover(*m_model->noteAt(at.index.row()), at.geometry.appendRecords,
                                                         viewportPos, m_delegate->tiles());
    for (const QString& key : hover.repaint) repaintRow(key);
    return hover.tappable;
}

// The follow-up list grew or shrank: the row is measured again.
void CardPointer::remeasureRow(const QString& key) {
    // A ContentList rebuilds the row by itself. For another view the stored height is forgotten
    // first, so that the layout that follows measures the row anew.
    if (auto* list = qobject_cast<ContentList*>(m_view)) return list->rebuildRows({key});
    if (const int row = m_model->rowOf(key); row >= 0) m_delegate->forgetHeight(m_model->index(row));
    m_view->doItemsLayout();
}

bool CardPointer::toolTip(QHelpEvent* help) {
    const CardAt at = cardAt(help->pos());
    if (at.hit.part == CustomCard::Hit::Part::appendRecords) {
        const auto tip = AppendRecordTiles::instance().toolTip(*m_model->noteAt(at.index.row()), at.geometry.appendRecords,
                                                               help->pos(), m_delegate->tiles());
        if (tip) {
            QToolTip::showText(help->globalPos(), tip->text, m_view->viewport(), tip->rect);
            return true;
        }
    }
    if (at.hit.part == CustomCard::Hit::Part::headerItem) {
        const HeaderItem& item = at.header.items[at.hit.item];
        if (!item.toolTip().isEmpty()) {
            // Item rectangles are relative to the header, so the tip's area is shifted by the
            // header's corner: an item at x = 100 in a header at x = 16 lies at 116 in the
            // viewport. Qt hides the tip when the pointer leaves this area.
            QToolTip::showText(help->globalPos(), item.toolTip(), m_view->viewport(),
                               item.rect.translated(at.geometry.header.topLeft()));
            return true;
        }
    }
    // No tip applies here, so one still showing from another spot is taken down and the event is
    // reported as unanswered.
    QToolTip::hideText();
    return false;
}

// The "..." menu, opened on demand: a drop menu placed over the painted
// button for as long as its menu is open.
void CardPointer::openDropMenu(const CardAt& at) {
    // One menu at a time. A closed menu also counts until its deleteLater() has run, because the
    // QPointer becomes null only then.
    if (m_dropMenu) return;
    const ContentBean note = *m_model->noteAt(at.index.row());
    const QString key = at.index.data(NoteListModel::KeyRole).toString();
    const HeaderItem& more = at.header.items[at.hit.item];
    const CardActions& actions = m_delegate->actions();
    QPointer<CardPointer> self(this);
    auto* menu = new DropMenuWidget(
        actions.dropMenuItems(note),
        [self, note](const QString& value) {
            if (self && self->m_delegate->actions().dispatch)
                self->m_delegate->actions().dispatch(note, value, self->m_view, std::nullopt);
        },
        [note]() -> ExpandPopupMenuEntry* {
            return getExpandChild(note.getCreateTimeYMDHM(), note.getUpdateTime(), QString::number(note.textCount()));
        },
        m_view->viewport());
    menu->setObjectName(QStringLiteral("cardDropMenu"));
    // The widget covers the painted button exactly, with the header's offset added to bring the
    // item into viewport coordinates.
    menu->setGeometry(more.rect.translated(at.geometry.header.topLeft()));
    menu->show();
    m_dropMenu = menu;
    m_delegate->setMenuOpen(key);
    menu->button()->showButtonMenu();
    PopupMenuRoute* route = menu->button()->openMenu();
    const auto closed = [self, menu, key] {
        menu->hide();
        // Deletion waits for the event loop, as this can run from the route's closed signal while
        // the menu's code may still be on the stack.
        menu->deleteLater();
        // The menu itself is removed in any case; only the steps on the delegate and the row need
        // a living CardPointer.
        if (!self) return;
        self->m_delegate->setMenuOpen(QString());
        self->repaintRow(key);
    };
    // Without a route there is no closed signal to wait for, so the clean-up runs at once and
    // undoes setMenuOpen().
    if (!route) return closed();
    // The menu is the context of the connection, so the handler is not called after the menu is
    // deleted and its raw pointer stays valid.
    connect(route, &OverlayRoute::closed, menu, closed);
    repaintRow(key);
}

// The desktop's own context menu of a card: its rows, reduced to "复制"
// while its text is selected, with "另存为" over an image. Not while the
// note is edited in place.
void CardPointer::openContextMenu(const ContentBean& note, QPoint viewportPos) {
    if (note.isEditing) return;
    const QList<OperateItem> rows =
        ContextualMenuArea::menuRows(m_delegate->actions().contextMenuItems(note), isTextSelected, hoverCopyType);
    if (rows.isEmpty()) return;
    QList<int> rowOfEntry;
    const QList<NativeContextMenu::Entry> entries = ContextualMenuArea::menuEntries(rows, rowOfEntry);
    // Taken as the menu opens, because hoverCopyType can change with the pointer and is reset by
    // the closing callback. The chosen action thus gets the type that the rows were built for.
    const std::optional<CopyType> captured = hoverCopyType;
    QPointer<CardPointer> self(this);
    m_contextMenu = NativeContextMenu::show(
        m_view->window(), entries, m_view->viewport()->mapTo(m_view->window(), viewportPos),
        [self, note, rows, rowOfEntry, captured](int index) {
            // A menu entry's index need not equal its row's index, so rowOfEntry translates it. An
            // index it does not hold gives -1, and nothing is dispatched.
            const int row = rowOfEntry.value(index, -1);
            if (!self || row < 0) return;
            const QString key = rows[row].value;
            if (key == QLatin1String("edit"))
                SendPointManager::instance().sendPointActionType(PointActionType::doubleClickEditOrRightClick);
            if (self->m_delegate->actions().dispatch) self->m_delegate->actions().dispatch(note, key, self->m_view, captured);
        },
        [id = note.id] {
            // Clears the shared selection and copy type, so the next menu starts with neither.
            // Only the note's id is captured, so this also works after the CardPointer is gone.
            eventBus().emit(id + QStringLiteral("_contextualMenuArea"));
            isTextSelected = false;
            hoverCopyType = std::nullopt;
        });
}

