/*
 * Works out where the parts of a follow-up record's card lie, paints them and tells which part a
 * point falls on, in static functions that keep no state. layout comes first: it has header pick,
 * size and place the items of the top line, then puts the body's parts below. The Geometry it
 * returns goes to both paint and hitTest, so that what is drawn and what is clicked agree. A
 * change of record, width or hover state needs a new layout.
 */
#include "pages/content/widget/append_record/append_record_card.h"

#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/card/note_body_renderer.h"
#include "pages/content/widget/location_widget.h"
#include "widget/view_theme.h"
#include "widget/wating_update_tag.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
using Kind = HeaderItem::Kind;

constexpr int kIconPx = 16;
constexpr int kButtonPad = 5;
constexpr int kIconGap = 4;
constexpr int kBadgeMargin = 4;
constexpr int kTimeGap = 6;

HeaderItem item(Kind kind, const QString& label, const QString& icon, QColor color, QColor hover) {
    return HeaderItem{.kind = kind, .label = label, .icon = icon, .color = color, .hoverColor = hover, .rect = {}};
}

// Listed from left to right, while header places them from the end, so 删除 sits at the right edge
// and is the first to get room. A badge does not depend on the pointer, and there is at most one,
// as uploadBadgeOf gives a single value.
QList<HeaderItem> itemsOf(const ContentBean& record, bool hovered, bool editable) {
    const UploadBadge badge = uploadBadgeOf(record);
    QList<HeaderItem> items;
    if (badge == UploadBadge::waiting)
        items << item(Kind::waiting, WaitingUpdateTag::kText, WaitingUpdateTag::kIcon, {}, {});
    if (badge == UploadBadge::uploadFail)
        items << item(Kind::uploadFail, QStringLiteral("上传失败"), QStringLiteral("assets/svg/ic_upload_fail.svg"),
                      CardLook::kFailRed, CardLook::kFailRed);
    if (!hovered) return items;
    const QColor grey = CardLook::kButton;
    if (editable)
        items << item(Kind::edit, QStringLiteral("编辑"), QStringLiteral("assets/svg/ic_edit.svg"), grey, ViewTheme::kGreen);
    items << item(Kind::copy, QStringLiteral("复制"), QStringLiteral("assets/svg/ic_copy.svg"), grey, ViewTheme::kGreen);
    items << item(Kind::remove, QStringLiteral("删除"), QStringLiteral("assets/svg/ic_delete.svg"), grey, ViewTheme::kRed);
    return items;
}

// The padding counts on both sides: an icon-only button is 2 * 5 + 16 = 26 wide, and a label of 24
// makes it 26 + 4 + 24 = 54. The waiting badge brings its own size.
int widthOf(const HeaderItem& i, const QFontMetrics& font) {
    if (i.kind == Kind::waiting) return WaitingUpdateTag::badgeSize().width() + kBadgeMargin;
    const int label = i.iconOnly ? 0 : kIconGap + font.horizontalAdvance(i.label);
    return 2 * kButtonPad + kIconPx + label;
}
}  // namespace

NoteHeader AppendRecordCard::header(const ContentBean& record, int width, bool hovered, bool editable) {
    NoteHeader h;
    h.width = width;
    h.height = NoteHeader::lineHeight();
    const QFontMetrics font(ViewTheme::font(kTextPx));
    const int labelWidth = font.horizontalAdvance(kLabel);
    h.time = record.getCreateTime();
    h.timeRect = QRect(labelWidth + kLabelGap, 0, font.horizontalAdvance(h.time), h.height);
    h.items = itemsOf(record, hovered, editable);
    // Right-aligned after the time; what finds no room beside it is left out.
    int right = width;
    // QRect::right() is left + width - 1, hence the + 1: a time at 28 that is 120 wide ends at
    // 148, and items may start from 154.
    const int limit = h.timeRect.right() + 1 + kTimeGap;
    for (auto it = h.items.rbegin(); it != h.items.rend(); ++it) {
        // Set before widthOf, which reads it. layout passes the inner width, so a card of 403
        // gives 379 and bare icons, one of 404 gives 380 and labels.
        it->iconOnly = width < kNarrowWidth && it->isButton();
        const int w = widthOf(*it, font);
        it->rect = QRect(right - w, 0, w, h.height);
        it->shown = it->rect.left() >= limit;
        // An item left out uses up no room, so a narrower one after it in this loop may still fit.
        right -= it->shown ? w : 0;
    }
    return h;
}

AppendRecordCard::Geometry AppendRecordCard::layout(const ContentBean& record, QPoint topLeft, int width,
                                                    const Text& text, bool hovered, bool editable,
                                                    const CardTileService& tiles) {
    Geometry g;
    // The card stays empty for a hidden record, which makes paint return at once and hitTest
    // answer `none`.
    if (!shows(record)) return g;
    const int inner = innerWidth(width);
    g.headerOrigin = topLeft + QPoint(kPadX, kPadTop);
    g.header = header(record, inner, hovered, editable);
    g.label = QRect(0, 0, g.header.timeRect.left() - kLabelGap, g.header.height);
    const QPoint body = g.headerOrigin + QPoint(0, g.header.height);
    const CardContentWidget::Layout parts = CardContentWidget::layout(record, inner, text.height, tiles);
    g.parts = parts.parts;
    if (parts.parts.text) {
        g.text = parts.text.translated(body);
        // The toggle comes relative to the text's top left, so g.text has to be placed before it.
        if (!text.toggle.isEmpty()) g.toggle = text.toggle.translated(g.text.topLeft());
    }
    if (!parts.tile.isEmpty()) g.tile = parts.tile.translated(body);
    if (!parts.location.isEmpty()) g.location = parts.location.translated(body);
    g.card = QRect(topLeft, QSize(width, kPadTop + g.header.height + parts.height + kPadBottom));
    return g;
}

void AppendRecordCard::paint(QPainter& painter, const ContentBean& record, const Geometry& g, const Look& look,
                             const CardTileService& tiles) {
    if (g.card.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(g.card), kCorner, kCorner);
    painter.fillPath(box, kGround);
    painter.setFont(ViewTheme::font(kTextPx));
    painter.setPen(ViewTheme::kGrey);
    painter.drawText(g.label.translated(g.headerOrigin), Qt::AlignLeft | Qt::AlignVCenter, kLabel);
    // Puts the caller's font, pen and render hints back before the other painters run.
    painter.restore();
    paintNoteHeader(painter, g.header, g.headerOrigin, look.hoveredItem);
    if (g.parts.text && look.document && look.renderer)
        look.renderer->paint(painter, *look.document, g.text, look.expanded);
    if (!g.tile.isEmpty()) tiles.paint(painter, *g.parts.tile, record, g.tile);
    if (!g.location.isEmpty()) LocationWidget::paint(&painter, g.location, LocationWidget::placeOf(record));
}

AppendRecordCard::Hit AppendRecordCard::hitTest(const Geometry& g, QPoint point) {
    if (!g.card.contains(point)) return {};
    // Items keep the header's coordinates, so the point is moved into them first. The index fits
    // only the header it was taken from; a point on an item that is no button falls through to the
    // toggle and the card.
    const int at = g.header.itemAt(point - g.headerOrigin);
    if (at >= 0 && g.header.items[at].isButton()) return {Hit::Part::item, at};
    if (g.toggle.contains(point)) return {Hit::Part::toggle};
    return {Hit::Part::card};
}
