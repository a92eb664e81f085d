/*
 * Places, measures, paints and hit-tests one note card from a single Geometry, so that what is
 * drawn and what the pointer finds rest on the same rectangles. layout() sets the header, the
 * body's parts and the follow-up records below one another and leaves the rectangle of an absent
 * part empty; paint() and hitTest() read an empty rectangle as "not there". height() runs the same
 * layout, so it needs the same text height and tile service as the later layout of that card. The
 * double click detector at the end stands apart, with its own timer and key.
 */
#include "pages/content/widget/card/custom_card.h"

#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/location_widget.h"
#include "utils/clock.h"
#include "pages/content/widget/card/note_body_renderer.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kCard(0xFF, 0xFF, 0xFF);
constexpr int kShadowRings = 4;

// The resting card has a faint edge below; under the pointer it gets a
// soft shadow of a few widening rings that `strength` (0..1) deepens. Only
// the hovered card pays for the rings: every other row is drawn with plain
// fills while the list scrolls. The shadow falls to the sides and below,
// inside the card's own row: a row repainted alone must not cut into the
// shadow of the row above.
void paintShadow(QPainter& painter, const QRectF& card, double strength) {
    if (strength <= 0) {
        // QRectF's bottom is top + height, so this 1 px line lies just under the panel; the inset
        // by the corner radius keeps it from sticking out beneath the rounded corners.
        painter.fillRect(QRectF(card.left() + CustomCard::kCorner, card.bottom(), card.width() - 2 * CustomCard::kCorner, 1),
                         QColor(0, 0, 0, 14));
        return;
    }
    const int base = 4, extra = 10;
    // The widest ring goes first and the smaller, darker ones stack on it, so the shade fades
    // outwards. At strength 1 the rings grow by 6, 4.5, 3 and 1.5 px with alpha 3, 4, 7 and 14.
    // The widest reaches 6 + 1 = 7 px below the card, within the 8 px of kBelow; a fifth ring
    // would reach 8.5 and leave the row.
    for (int i = kShadowRings; i >= 1; --i) {
        QPainterPath ring;
        const qreal grow = i * 1.5;
        ring.addRoundedRect(card.adjusted(-grow, 0, grow, grow + 1), CustomCard::kCorner + grow,
                            CustomCard::kCorner + grow);
        painter.fillPath(ring, QColor(0, 0, 0, int((base + extra * strength) / i)));
    }
}
}  // namespace

QRect CustomCard::cardRect(const QRect& rowRect, int topSpace) {
    return rowRect.adjusted(kSideMargin, topSpace, -kSideMargin, -kBelow);
}

// Reads the left, top and width of `card` but not its height, which is why height() can pass a
// card 0 px high.
CustomCard::Geometry CustomCard::layout(const ContentBean& note, const QRect& card, int textHeight,
                                        const CardTileService& tiles) {
    Geometry g;
    g.card = card;
    const int inner = innerWidth(card.width());
    g.header = QRect(card.left() + kPadX, card.top() + kPadTop, inner, NoteHeader::lineHeight());
    const CardContentWidget::Layout body = CardContentWidget::layout(note, inner, textHeight, tiles);
    // QRect::bottom() is top + height - 1, hence the + 1 here and below. The body is laid out from
    // (0, 0), and this origin moves its parts onto the card.
    const QPoint origin(g.header.left(), g.header.bottom() + 1 + kHeaderGap);
    g.body = QRect(origin, QSize(inner, body.height));
    g.parts = body.parts;
    if (body.parts.text) g.text = body.text.translated(origin);
    if (!body.tile.isEmpty()) g.tile = body.tile.translated(origin);
    if (!body.location.isEmpty()) g.location = body.location.translated(origin);
    const QSize records = tiles.size(CardTile::appendRecords, note, inner);
    if (!records.isEmpty()) g.appendRecords = QRect(QPoint(origin.x(), g.body.bottom() + 1 + kAppendGap), records);
    return g;
}

// The layout's own extent, so the measured height and the painted card never disagree.
int CustomCard::height(const ContentBean& note, int cardWidth, int textHeight, const CardTileService& tiles) {
    const Geometry g = layout(note, QRect(0, 0, cardWidth, 0), textHeight, tiles);
    const QRect& last = g.appendRecords.isEmpty() ? g.body : g.appendRecords;
    return last.bottom() + 1 + kPadBottom;
}

void CustomCard::paint(QPainter& painter, const ContentBean& note, const Geometry& g, const NoteHeader& header,
                       const PaintState& state, const CardTileService& tiles) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, QRectF(g.card), state.hover);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(g.card), kCorner, kCorner);
    painter.fillPath(panel, kCard);
    // Antialiasing ends here, so text and tiles are drawn with the caller's own render hints.
    painter.restore();

    paintNoteHeader(painter, header, g.header.topLeft(), state.hoveredItem, state.menuOpen);
    if (g.parts.text && state.document && state.renderer)
        state.renderer->paint(painter, *state.document, g.text, state.expanded);
    // A tile rectangle that is not empty is taken to mean that parts.tile holds a value.
    if (!g.tile.isEmpty()) tiles.paint(painter, *g.parts.tile, note, g.tile);
    if (!g.location.isEmpty()) LocationWidget::paint(&painter, g.location, LocationWidget::placeOf(note));
    if (!g.appendRecords.isEmpty()) tiles.paint(painter, CardTile::appendRecords, note, g.appendRecords);
}

CustomCard::Hit CustomCard::hitTest(const Geometry& g, const NoteHeader& header, QPoint point) {
    using Part = Hit::Part;
    if (!g.card.contains(point)) return {};
    if (g.header.contains(point)) {
        // Item positions are relative to the header's corner. A point between items falls through
        // and counts as the bare card.
        const int item = header.itemAt(point - g.header.topLeft());
        if (item >= 0) return {Part::headerItem, item};
    }
    if (g.text.contains(point)) return {Part::text};
    if (g.tile.contains(point)) return {Part::tile};
    if (g.location.contains(point)) return {Part::location};
    if (g.appendRecords.contains(point)) return {Part::appendRecords};
    return {Part::card};
}

CardDoubleTap::CardDoubleTap(QObject* context) : m_context(context) {}

// Defined here because the header merely forward declares AppTimer, and unique_ptr needs the full
// type to delete it.
CardDoubleTap::~CardDoubleTap() = default;

bool CardDoubleTap::press(const QString& key) {
    if (!m_timer) {
        m_timer = Clock::instance().createTimer(m_context);
        m_timer->setSingleShot(true);
        m_timer->setCallback([] {});
    }
    // The key is compared as well, so presses on A, B, A within the window make no pair. Presses
    // on one card at 0, 200 and 350 ms return false, true, false.
    if (m_timer->isActive() && key == m_key) {
        m_timer->stop();
        return true;
    }
    m_key = key;
    m_timer->start(kWindowMs);
    return false;
}
