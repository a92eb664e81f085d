/*
 * Paints a note as one card and handles its clicks and menus, with no child widgets for its
 * contents. Painting and hit testing both start from geometryAt, so a click is matched against the
 * same layout that was drawn. Commands go through m_actions, where "edit" is redirected to the
 * pane's onEdit and the other keys keep their default handling. Menu callbacks work on copies of
 * the note and actions, because the card may be replaced while a menu is open.
 */
#include "pages/content_type_page/related_page/widget/relate_note_card.h"

#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/card/note_body_renderer.h"
#include "pages/content/widget/content_utils.h"
#include "platform/ui/native_context_menu.h"
#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/menu/drop_menu_widget.h"

#include <QMouseEvent>
#include <utility>
#include <QPainter>
#include <QTextDocument>

namespace {
// Height, layout and painting share this one tile service, so the measured card and the drawn card
// agree.
const CardTileService& tiles() { return PlaceholderTileService::instance(); }
}  // namespace

RelateNoteCard::RelateNoteCard(const ContentBean& note, int index, std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent), m_note(note), m_index(index), m_actions(CardActions::defaults()), m_onEdit(std::move(onEdit)),
      m_renderer(std::make_unique<RichNoteBodyRenderer>()) {
    // The notes list's editor is its own row; here the dialog's pane opens it.
    QPointer<RelateNoteCard> self(this);
    // The default dispatch is copied into the lambda before the member is overwritten; reading
    // m_actions.dispatch inside would call the lambda itself again. The QPointer is needed because
    // copies of m_actions can outlive the card.
    m_actions.dispatch = [self, dispatch = m_actions.dispatch](const ContentBean& n, const QString& key, QWidget* context,
                                                               std::optional<CopyType> copyType) {
        if (key == QLatin1String("edit")) {
            if (self && self->m_onEdit) self->m_onEdit();
            return;
        }
        if (dispatch) dispatch(n, key, context, copyType);
    };
    setObjectName(QStringLiteral("relateCard_") + note.uniqueId);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The card's height follows from its width, so the layout must ask heightForWidth instead of
    // relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Built once and reused for measuring and painting. A note without a text part has no
    // document, and textHeight then gives 0.
    if (CardContentWidget::partsOf(m_note).text) m_document = m_renderer->document(m_note);
}

RelateNoteCard::~RelateNoteCard() = default;

DropMenuWidget* RelateNoteCard::dropMenu() const { return m_dropMenu; }

// Takes the widget's full width and removes the margin on both sides before asking for the inner
// text width, so callers must not subtract it themselves.
int RelateNoteCard::textHeight(int width) const {
    if (!m_document) return 0;
    return m_renderer->height(*m_document, CustomCard::innerWidth(width - 2 * CustomCard::kSideMargin), false);
}

int RelateNoteCard::heightForWidth(int width) const {
    return CustomCard::height(m_note, width - 2 * CustomCard::kSideMargin, textHeight(width), tiles()) +
           CustomCard::kBelow;
}

// Before the first layout the width is 0, which would give a meaningless height, so 400 px stands
// in.
QSize RelateNoteCard::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void RelateNoteCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size hint depends on the current width, so the parent layout has to be told to ask
    // again.
    updateGeometry();
}

CustomCard::Geometry RelateNoteCard::geometryAt(int width) const {
    const QRect row(0, 0, width, heightForWidth(width));
    return CustomCard::layout(m_note, CustomCard::cardRect(row, 0), textHeight(width), tiles());
}

void RelateNoteCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CustomCard::Geometry g = geometryAt(width());
    CustomCard::PaintState state;
    state.renderer = m_renderer.get();
    state.document = g.parts.text ? m_document.get() : nullptr;
    state.menuOpen = m_menuOpen;
    CustomCard::paint(painter, m_note, g, getNoteHeader(m_note, g.header.width(), m_actions), state, tiles());
}

void RelateNoteCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Forgets an earlier press first, so that a press outside the header items, or with another
    // button, leaves -1 and the release runs nothing.
    m_pressItem = -1;
    if (event->button() != Qt::LeftButton) return;
    const CustomCard::Geometry g = geometryAt(width());
    const NoteHeader header = getNoteHeader(m_note, g.header.width(), m_actions);
    const CustomCard::Hit hit = CustomCard::hitTest(g, header, event->position().toPoint());
    if (hit.part == CustomCard::Hit::Part::headerItem) m_pressItem = hit.item;
}

void RelateNoteCard::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton) return openContextMenu(event->position().toPoint());
    if (event->button() != Qt::LeftButton) return;
    // A click counts only when press and release meet the same header item: pressed on 2 and
    // released on 2 runs it, released on 3 does nothing. The exchange also resets the mark to -1
    // for the next click.
    const int pressed = std::exchange(m_pressItem, -1);
    const CustomCard::Geometry g = geometryAt(width());
    const NoteHeader header = getNoteHeader(m_note, g.header.width(), m_actions);
    const CustomCard::Hit hit = CustomCard::hitTest(g, header, event->position().toPoint());
    if (hit.part != CustomCard::Hit::Part::headerItem || hit.item != pressed || pressed < 0) return;
    const HeaderItem& item = header.items[hit.item];
    if (item.kind == HeaderItem::Kind::more) return openDropMenu(item, g.header);
    runHeaderItem(item, m_note, m_actions, this);
}

void RelateNoteCard::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !m_actions.isEdit || !m_actions.isEdit(m_note)) return;
    SendPointManager::instance().sendPointActionType(PointActionType::doubleClickEditOrRightClick);
    if (m_onEdit) m_onEdit();
}

// Does nothing while an earlier menu widget still exists, so a second click cannot stack another
// one on it.
void RelateNoteCard::openDropMenu(const HeaderItem& more, const QRect& headerRect) {
    if (m_dropMenu) return;
    QPointer<RelateNoteCard> self(this);
    const ContentBean note = m_note;
    const CardActions actions = m_actions;
    // The menu's entries may close the dialog and this card with it, so they
    // run on copies and with the window as their context.
    QWidget* context = window();
    auto* menu = new DropMenuWidget(
        actions.dropMenuItems(note),
        [actions, note, context](const QString& value) {
            if (actions.dispatch) actions.dispatch(note, value, context, std::nullopt);
        },
        [note]() -> ExpandPopupMenuEntry* {
            return getExpandChild(note.getCreateTimeYMDHM(), note.getUpdateTime(), QString::number(note.textCount()));
        },
        this);
    menu->setObjectName(QStringLiteral("cardDropMenu"));
    // The item's rectangle is relative to the header; moving it by the header's top-left corner
    // gives card coordinates, which places the menu's button over the icon.
    menu->setGeometry(more.rect.translated(headerRect.topLeft()));
    menu->show();
    m_dropMenu = menu;
    m_menuOpen = true;
    update();
    menu->button()->showButtonMenu();
    // No route means no menu opened, so the cleanup runs at once; otherwise it waits for the route
    // to close. Without it the card would stay in its menu-open look and m_dropMenu would block
    // the next menu.
    PopupMenuRoute* route = menu->button()->openMenu();
    const auto closed = [self, menu] {
        menu->hide();
        menu->deleteLater();
        if (!self) return;
        self->m_menuOpen = false;
        self->update();
    };
    if (!route) return closed();
    connect(route, &OverlayRoute::closed, menu, closed);
}

// A note being edited gets no card menu, and neither does one without any rows. The native menu
// reports an entry's index, which rowOfEntry turns back into a row; an index without a row gives
// -1 and is ignored.
void RelateNoteCard::openContextMenu(QPoint pos) {
    if (m_note.isEditing) return;
    const QList<OperateItem> rows =
        ContextualMenuArea::menuRows(m_actions.contextMenuItems(m_note), isTextSelected, hoverCopyType);
    if (rows.isEmpty()) return;
    QList<int> rowOfEntry;
    const QList<NativeContextMenu::Entry> entries = ContextualMenuArea::menuEntries(rows, rowOfEntry);
    const ContentBean note = m_note;
    const CardActions actions = m_actions;
    QWidget* context = window();
    NativeContextMenu::show(
        window(), entries, mapTo(window(), pos),
        [actions, note, rows, rowOfEntry, context](int index) {
            const int row = rowOfEntry.value(index, -1);
            if (row < 0) return;
            const QString key = rows[row].value;
            if (key == QLatin1String("edit"))
                SendPointManager::instance().sendPointActionType(PointActionType::doubleClickEditOrRightClick);
            if (actions.dispatch) actions.dispatch(note, key, context, std::nullopt);
        },
        [id = note.id] {
            // Only the id is captured, so this works without the card. The selection state is
            // shared beyond this card and is reset here, so that it does not shape the next menu.
            eventBus().emit(id + QStringLiteral("_contextualMenuArea"));
            isTextSelected = false;
            hoverCopyType = std::nullopt;
        });
}
