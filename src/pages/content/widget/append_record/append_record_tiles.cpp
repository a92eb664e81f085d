/*
 * Turns a parent note, a width and the kept view state into the geometry of its follow-up list,
 * and uses that for sizing, painting and the pointer alike. `layoutOf` measures each record
 * through `cardOf`, `textOf` and `documentOf`; only the text documents are cached, and the
 * geometry is worked out afresh on each call. `targetAt` goes the same way to find what lies under
 * a point. `press` stores that target and `release` acts only if it finds the same one, either
 * changing the view state or handing the record to the actions.
 */
#include "pages/content/widget/append_record/append_record_tiles.h"

#include "pages/content/widget/append_record/append_record_actions.h"
#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/card/note_body_renderer.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_utils.h"
#include "utils/service_registry.h"
#include "widget/build_text/build_text.h"
#include "widget/view_theme.h"

#include <QJsonDocument>
#include <QPainter>
#include <QTextDocument>

namespace {
QString listKey(const ContentBean& parentNote) { return ContentController::rowKey(parentNote); }
// A record's card is made anew when its update time changes.
QString recordKey(const ContentBean& record) {
    // A missing update time counts as 0. When the time changes, m_expanded has no entry under the
    // new key, so a record that was open starts folded again.
    return record.uniqueId + QLatin1Char('@') + QString::number(record.updateTime.value_or(0));
}
// The pointer leads into the parent's own list, so it holds only while that list is unchanged.
// Null when no record has the id.
const ContentBean* recordOf(const ContentBean& parentNote, const QString& uniqueId) {
    for (const ContentBean& r : parentNote.appendRecords)
        if (r.uniqueId == uniqueId) return &r;
    return nullptr;
}
}  // namespace

AppendRecordTiles& AppendRecordTiles::instance() {
    if (auto* tiles = ServiceRegistry::find<AppendRecordTiles>()) return *tiles;
    return *ServiceRegistry::put(std::make_unique<AppendRecordTiles>());
}

AppendRecordTiles::AppendRecordTiles()
    : m_renderer(std::make_unique<RichNoteBodyRenderer>()), m_actions(std::make_unique<AppendRecordActions>()) {}

// Defined here because the header only forward-declares the renderer and the actions, and
// unique_ptr needs their full types to delete them.
AppendRecordTiles::~AppendRecordTiles() = default;

void AppendRecordTiles::setActions(std::unique_ptr<AppendRecordActions> actions) {
    // Null is ignored, so m_actions is always set and `actions` and `runItem` can use it without a
    // check.
    if (actions) m_actions = std::move(actions);
}

// ---- view state -------------------------------------------------------------------------

bool AppendRecordTiles::isAppendCollapsed(const ContentBean& parentNote) const {
    const QString key = listKey(parentNote);
    auto it = m_collapsed.find(key);
    // The first question fixes the start value, even from a const call, which is why the map is
    // mutable. A list first seen with 3 records starts limited and stays so when a fourth arrives,
    // until a tap or `forgetLists`.
    if (it == m_collapsed.end()) it = m_collapsed.insert(key, AppendRecordList::startsInFull(parentNote));
    return it.value();
}

// A record without an entry reads as false, so long texts start folded.
bool AppendRecordTiles::isExpanded(const ContentBean& record) const { return m_expanded.value(recordKey(record)); }

size_t AppendRecordTiles::shownState(const ContentBean& parentNote) const {
    if (parentNote.appendRecords.isEmpty()) return 0;
    size_t state = qHash(isAppendCollapsed(parentNote)) + 1;
    // Each step seeds the next, so the position counts too: opening the first record is meant to
    // give another value than opening the second.
    for (const ContentBean& record : parentNote.appendRecords) state = qHashMulti(state, isExpanded(record));
    return state;
}

// The documents stay cached: their keys hold the record, its text and the scale, none of which
// depends on what is open.
void AppendRecordTiles::forgetLists() {
    m_collapsed.clear();
    m_expanded.clear();
}

// ---- layout and painting ------------------------------------------------------------------

std::shared_ptr<QTextDocument> AppendRecordTiles::documentOf(const ContentBean& record) const {
    // Two edits within a second keep the update time: the text itself is part of the key.
    const size_t text = qHash(QJsonDocument(contentToJson(record.content)).toJson(QJsonDocument::Compact));
    // The text scale goes in as whole thousandths, 1.25 as 1250, so keys compare as integers and a
    // change of scale leads to another document.
    const DocKey key{recordKey(record), text, int(ViewTheme::textScale() * 1000)};
    if (auto* cached = m_documents.find(key)) return *cached;
    return m_documents.put(key, m_renderer->document(record));
}

AppendRecordCard::Text AppendRecordTiles::textOf(const ContentBean& record, int width) const {
    if (!CardContentWidget::partsOf(record).text) return {};
    const std::shared_ptr<QTextDocument> doc = documentOf(record);
    if (!doc) return {};
    const bool expanded = isExpanded(record);
    // Height and toggle are taken with the same `expanded` value, so the toggle's place belongs to
    // the height returned with it. `toAlignedRect` rounds outwards, so the tap area covers the
    // whole toggle.
    return {m_renderer->height(*doc, width, expanded),
            BuildText::toggleRectFor(*doc, qMax(1, width), true, expanded).toAlignedRect()};
}

AppendRecordCard::Geometry AppendRecordTiles::cardOf(const ContentBean& parentNote, const AppendRecordList::Card& card,
                                                     QPoint origin, int width, bool hovered,
                                                     const CardTileService& tiles) const {
    // Only the top left of card.rect is used, never its height, so `layoutOf` can call this before
    // the height is known. The text is measured at the card's inner width, not at the list's.
    const ContentBean& record = parentNote.appendRecords.at(card.record);
    return AppendRecordCard::layout(record, origin + card.rect.topLeft(), width,
                                    textOf(record, AppendRecordCard::innerWidth(width)), hovered,
                                    ContentUtils::getIsEdit(record), tiles);
}

AppendRecordList::Layout AppendRecordTiles::layoutOf(const ContentBean& parentNote, int width,
                                                     const CardTileService& tiles) const {
    return AppendRecordList::layout(parentNote, width, isAppendCollapsed(parentNote), [&](int index) {
        const ContentBean& record = parentNote.appendRecords.at(index);
        if (!AppendRecordCard::shows(record)) return 0;
        // Only the height is wanted, so the origin does not matter. It is measured without hover,
        // which keeps the list's layout independent of where the pointer is.
        return cardOf(parentNote, {index, QRect(0, 0, width, 0)}, {}, width, false, tiles).card.height();
    });
}

QSize AppendRecordTiles::size(const ContentBean& parentNote, int width, const CardTileService& tiles) const {
    if (parentNote.appendRecords.isEmpty()) return {};
    const int height = layoutOf(parentNote, width, tiles).height;
    // When no card shows, for instance with every record in the recycle bin, the answer is the
    // invalid QSize() and not a size of zero height.
    return height > 0 ? QSize(width, height) : QSize();
}

void AppendRecordTiles::paint(QPainter& painter, const ContentBean& parentNote, const QRect& rect,
                              const CardTileService& tiles) const {
    const AppendRecordList::Layout layout = layoutOf(parentNote, rect.width(), tiles);
    const bool hoveredList = m_hoverParent == listKey(parentNote);
    painter.save();
    // Limited, the cards are cut at the list's height.
    painter.setClipRect(rect, Qt::IntersectClip);
    for (const AppendRecordList::Card& card : layout.cards) {
        // Cards run from top to bottom, so the first one starting below the cut ends the loop.
        // Limited, with cards 130 high, the tops are 0, 138 and 276, and the third is not painted.
        if (card.rect.top() >= layout.height) break;
        const ContentBean& record = parentNote.appendRecords.at(card.record);
        const bool hovered = hoveredList && m_hoverRecord == record.uniqueId;
        const AppendRecordCard::Geometry g = cardOf(parentNote, card, rect.topLeft(), rect.width(), hovered, tiles);
        AppendRecordCard::Look look;
        look.renderer = m_renderer.get();
        look.document = g.parts.text ? documentOf(record).get() : nullptr;
        look.expanded = isExpanded(record);
        look.hoveredItem = hovered ? m_hoverItem : -1;
        AppendRecordCard::paint(painter, record, g, look, tiles);
    }
    // Comes after the cards because its gradient has to lie over them.
    AppendRecordList::paintButton(painter, layout, rect.topLeft());
    painter.restore();
}

// ---- the pointer ----------------------------------------------------------------------------

AppendRecordTiles::Target AppendRecordTiles::targetAt(const ContentBean& parentNote, const QRect& rect, QPoint pos,
                                                      const CardTileService& tiles,
                                                      AppendRecordCard::Geometry* geometry) const {
    const AppendRecordList::Layout layout = layoutOf(parentNote, rect.width(), tiles);
    // The list's hit test wants a point relative to the list, while the card's geometry below is
    // built from rect's top left, so that test takes pos unshifted.
    const AppendRecordList::Hit hit = AppendRecordList::hitTest(layout, pos - rect.topLeft());
    if (hit.part == AppendRecordList::Hit::Part::button) return {Target::Part::button, QString()};
    if (hit.part != AppendRecordList::Hit::Part::card) return {};
    const AppendRecordList::Card& card = layout.cards.at(hit.card);
    // The card under the pointer shows its buttons.
    const AppendRecordCard::Geometry g = cardOf(parentNote, card, rect.topLeft(), rect.width(), true, tiles);
    // Filled only when a card is hit. An item index refers to this geometry's header.items, so
    // `release` and `toolTip` read the geometry only for an item target.
    if (geometry) *geometry = g;
    const QString record = parentNote.appendRecords.at(card.record).uniqueId;
    const AppendRecordCard::Hit on = AppendRecordCard::hitTest(g, pos);
    switch (on.part) {
    case AppendRecordCard::Hit::Part::item: return {Target::Part::item, record, on.item};
    case AppendRecordCard::Hit::Part::toggle: return {Target::Part::toggle, record, -1};
    default: return {Target::Part::card, record, -1};
    }
}

AppendRecordTiles::Hover AppendRecordTiles::hover(const ContentBean& parentNote, const QRect& rect, QPoint pos,
                                                  const CardTileService& tiles) {
    const Target target = targetAt(parentNote, rect, pos, tiles);
    const QString parentKey = target.part == Target::Part::none ? QString() : listKey(parentNote);
    const int item = target.part == Target::Part::item ? target.item : -1;
    Hover answer;
    answer.tappable = target.part != Target::Part::none && target.part != Target::Part::card;
    // Nothing changed under the pointer, so there is nothing to repaint.
    if (parentKey == m_hoverParent && target.record == m_hoverRecord && item == m_hoverItem) return answer;
    // `leave` gives the list hovered before and resets the state, so it must run before the new
    // values are stored. Moving from list A to list B answers both keys; moving between two cards
    // of A answers A once.
    answer.repaint = leave();
    m_hoverParent = parentKey;
    m_hoverRecord = target.record;
    m_hoverItem = item;
    if (!parentKey.isEmpty() && !answer.repaint.contains(parentKey)) answer.repaint << parentKey;
    return answer;
}

QStringList AppendRecordTiles::leave() {
    const QString was = std::exchange(m_hoverParent, QString());
    m_hoverRecord.clear();
    m_hoverItem = -1;
    return was.isEmpty() ? QStringList() : QStringList{was};
}

// Stores the target even when it is none, so a press beside the cards replaces whatever an earlier
// press left.
void AppendRecordTiles::press(const ContentBean& parentNote, const QRect& rect, QPoint pos, const CardTileService& tiles) {
    m_pressParent = listKey(parentNote);
    m_pressed = targetAt(parentNote, rect, pos, tiles);
}

bool AppendRecordTiles::release(const ContentBean& parentNote, const QRect& rect, QPoint pos,
                                const CardTileService& tiles, QWidget* context) {
    // The press is cleared before any check, so it serves one release at most, whether or not that
    // release matches.
    const QString pressParent = std::exchange(m_pressParent, QString());
    const Target pressed = std::exchange(m_pressed, {});
    AppendRecordCard::Geometry g;
    const Target target = targetAt(parentNote, rect, pos, tiles, &g);
    // Part, record and item must all match: a press on one icon let go on another, or on the same
    // icon of another record, does nothing.
    if (pressParent != listKey(parentNote) || !(target == pressed)) return false;
    switch (target.part) {
    case Target::Part::button:
        m_collapsed.insert(listKey(parentNote), !isAppendCollapsed(parentNote));
        return true;
    case Target::Part::toggle:
        if (const ContentBean* record = recordOf(parentNote, target.record))
            m_expanded.insert(recordKey(*record), !isExpanded(*record));
        return true;
    // Answers false, as the view state here stays as it was. The action may change the parent, so
    // parentNote must not be read after this call.
    case Target::Part::item: runItem(parentNote, target.record, g.header.items.at(target.item).kind, context); break;
    default: break;
    }
    return false;
}

void AppendRecordTiles::runItem(const ContentBean& parentNote, const QString& recordId, HeaderItem::Kind kind,
                                QWidget* context) {
    const ContentBean* found = recordOf(parentNote, recordId);
    if (!found) return;
    const ContentBean record = *found;  // the actions may change the listed parent
    switch (kind) {
    case HeaderItem::Kind::edit: m_actions->onEditTap(parentNote, record, context); break;
    case HeaderItem::Kind::copy: m_actions->onCopyTap(record); break;
    case HeaderItem::Kind::remove: m_actions->onDeleteTap(parentNote, record, context); break;
    case HeaderItem::Kind::uploadFail: m_actions->onReUploadTap(record); break;
    default: break;
    }
}

std::optional<AppendRecordTiles::Tip> AppendRecordTiles::toolTip(const ContentBean& parentNote, const QRect& rect,
                                                                QPoint pos, const CardTileService& tiles) const {
    AppendRecordCard::Geometry g;
    const Target target = targetAt(parentNote, rect, pos, tiles, &g);
    if (target.part != Target::Part::item) return std::nullopt;
    const HeaderItem& item = g.header.items.at(target.item);
    if (item.toolTip().isEmpty()) return std::nullopt;
    // The item's rectangle is relative to the card's header; adding headerOrigin brings it into
    // the coordinates of rect and pos.
    return Tip{item.toolTip(), item.rect.translated(g.headerOrigin)};
}
