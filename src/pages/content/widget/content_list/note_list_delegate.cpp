/*
 * Measures, lays out and paints note rows as cards, and draws a plain frame for the row being
 * edited. Work on a row starts from its note, and a row without one gets an empty layout and no
 * painting. Text documents are cached by row key, revision and text scale; card heights are cached
 * by the same values plus width, expansion and what the records and voice cards show. Row width,
 * hover, menu and live state are set from outside, and the setters ask for no repaint or new
 * layout, so the caller has to.
 */
#include "pages/content/widget/content_list/note_list_delegate.h"

#include "pages/content/widget/append_record/append_record_tiles.h"
#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/card/note_body_renderer.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"
#include "widget/view_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kCard(0xFF, 0xFF, 0xFF);
const QColor kEditorFrame(0x08, 0xB8, 0x60);
constexpr qreal kEditorCorner = 8;

const NoteListModel* modelOf(const QModelIndex& index) { return qobject_cast<const NoteListModel*>(index.model()); }
}  // namespace

NoteListDelegate::NoteListDelegate(NoteBodyRenderer* renderer, QObject* parent)
    : QAbstractItemDelegate(parent), m_renderer(renderer), m_tiles(&PlaceholderTileService::instance()),
      m_actions(CardActions::defaults()) {}

NoteListDelegate::~NoteListDelegate() = default;

// Null brings back the placeholders, so m_tiles can be dereferenced without a test.
void NoteListDelegate::setTiles(const CardTileService* tiles) {
    m_tiles = tiles ? tiles : &PlaceholderTileService::instance();
}

int NoteListDelegate::bodyWidth() const { return CustomCard::innerWidth(m_rowWidth - 2 * kSideMargin); }

// Row 0 starts kTopSpace (36) px lower. sizeHint() adds the same 36 px to that row's height; the
// two must change together or the first card no longer fits its row.
QRect NoteListDelegate::cardRect(const QRect& rowRect, int row) {
    return CustomCard::cardRect(rowRect, row == 0 ? kTopSpace : 0);
}

const ContentBean* NoteListDelegate::noteOf(const QModelIndex& index) const {
    const NoteListModel* model = modelOf(index);
    return model ? model->noteAt(index.row()) : nullptr;
}

// Laid out anew at each call. Painting and hit tests must both take their places from here, or
// clicks would miss what is drawn.
CustomCard::Geometry NoteListDelegate::geometry(const QModelIndex& index, const QRect& rowRect) const {
    const ContentBean* note = noteOf(index);
    if (!note) return {};
    return CustomCard::layout(*note, cardRect(rowRect, index.row()), textHeight(index), *m_tiles);
}

NoteHeader NoteListDelegate::header(const QModelIndex& index, const CustomCard::Geometry& geometry) const {
    const ContentBean* note = noteOf(index);
    if (!note) return {};
    return getNoteHeader(*note, geometry.header.width(), m_actions);
}

// Needs setNoteModel() to have been called; until then the rectangle is empty.
QRect NoteListDelegate::bodyRect(const QRect& rowRect, int row) const {
    if (!m_model) return {};
    return geometry(m_model->index(row), rowRect).text;
}

NoteListDelegate::DocKey NoteListDelegate::docKey(const QModelIndex& index) const {
    // The scale is kept as whole thousandths, so 1.25 becomes 1250 and keys compare as integers. A
    // new scale gives a new key, and with it a new document and height.
    return {index.data(NoteListModel::KeyRole).toString(), index.data(NoteListModel::RevisionRole).value<quint64>(),
            int(ViewTheme::textScale() * 1000)};
}

NoteListDelegate::HeightKey NoteListDelegate::heightKey(const QModelIndex& index) const {
    const DocKey doc = docKey(index);
    const ContentBean* note = noteOf(index);
    // What these two services show for a note is held outside the row's revision, so it is hashed
    // into the height key; without it a list opened in full would keep its old height.
    const size_t shown =
        note ? qHashMulti(0, AppendRecordTiles::instance().shownState(*note), VoiceCards::instance().shownState(*note)) : 0;
    return {doc, bodyWidth(), m_expanded.contains(doc.key), shown};
}

std::shared_ptr<QTextDocument> NoteListDelegate::sharedDocumentFor(const QModelIndex& index) const {
    const ContentBean* note = noteOf(index);
    if (!note || !m_renderer) return nullptr;
    return documentOf(*note, docKey(index));
}

std::shared_ptr<QTextDocument> NoteListDelegate::documentOf(const ContentBean& note, const DocKey& key) const {
    // The caller gets a share of the document, which therefore outlives its removal from the
    // cache.
    if (auto* cached = m_documents.find(key)) return *cached;
    ++m_documentsBuilt;
    return m_documents.put(key, m_renderer->document(note));
}

// Asked at every paint and hit test (through geometry()): the note and its
// key are looked up once.
int NoteListDelegate::textHeight(const QModelIndex& index) const {
    const ContentBean* note = noteOf(index);
    // A card without a text part has height 0 here and builds no document.
    if (!note || !m_renderer || !CardContentWidget::partsOf(*note).text) return 0;
    const DocKey key = docKey(index);
    const std::shared_ptr<QTextDocument> doc = documentOf(*note, key);
    return doc ? m_renderer->height(*doc, bodyWidth(), m_expanded.contains(key.key)) : 0;
}

int NoteListDelegate::cardHeight(const QModelIndex& index) const {
    const HeightKey key = heightKey(index);
    // The text is measured only on a miss, which is what spares the document build for a known
    // key.
    if (const int* cached = m_heights.find(key)) return *cached;
    const ContentBean* note = noteOf(index);
    const int height = note ? CustomCard::height(*note, m_rowWidth - 2 * kSideMargin, textHeight(index), *m_tiles) : 0;
    ++m_heightsMeasured;
    m_heights.put(key, height);
    return height;
}

// The key is worked out from the row's present state, so heights stored for another width or
// expansion stay cached.
void NoteListDelegate::forgetHeight(const QModelIndex& index) { m_heights.remove(heightKey(index)); }

// No height has to be forgotten here: expansion is part of the height key, so the next size looks
// up another entry.
void NoteListDelegate::setExpanded(const QString& key, bool expanded) {
    if (expanded)
        m_expanded.insert(key);
    else
        m_expanded.remove(key);
}

void NoteListDelegate::setHover(const QString& key, int item, double level) {
    m_hoverKey = key;
    // An empty key means no card is hovered, so item and level are reset whatever the caller
    // passed.
    m_hoverItem = key.isEmpty() ? -1 : item;
    m_hoverLevel = key.isEmpty() ? 0 : level;
}

QSize NoteListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    ++m_sizesAsked;
    const int top = index.row() == 0 ? kTopSpace : 0;
    // An editor row takes its height from the editor and skips the card cache: with an editor of
    // 160 px, row 0 is 36 + 160 + kGap high and other rows 160 + kGap.
    if (index.data(NoteListModel::EditingRole).toBool()) return {m_rowWidth, top + m_editorHeight + kGap};
    return {m_rowWidth, top + cardHeight(index) + kGap};
}

void NoteListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ContentBean* note = noteOf(index);
    if (!note) return;
    if (index.data(NoteListModel::EditingRole).toBool()) {
        // The editor row's own widget lies over it; the frame shows while it is built.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(cardRect(option.rect, index.row())), kEditorCorner, kEditorCorner);
        painter->fillPath(path, kCard);
        painter->setPen(QPen(kEditorFrame, 1));
        painter->drawPath(path);
        painter->restore();
        return;
    }
    const CustomCard::Geometry g = geometry(index, option.rect);
    CustomCard::PaintState state;
    state.renderer = m_renderer;
    const QString rowKey = index.data(NoteListModel::KeyRole).toString();
    const bool textIsLive = !m_liveKey.isEmpty() && rowKey == m_liveKey;
    // Null when the card has no text or a live view draws it. Otherwise the pointer is borrowed:
    // the document cache keeps the document alive during the painting.
    state.document = g.parts.text && !textIsLive ? documentFor(index) : nullptr;
    state.expanded = m_expanded.contains(rowKey);
    // The empty test keeps a row whose own key is empty from matching when nothing is hovered; the
    // live and menu keys are tested the same way.
    const bool hovered = !m_hoverKey.isEmpty() && rowKey == m_hoverKey;
    state.hover = hovered ? m_hoverLevel : 0;
    state.hoveredItem = hovered ? m_hoverItem : -1;
    state.menuOpen = !m_menuOpenKey.isEmpty() && rowKey == m_menuOpenKey;
    CustomCard::paint(*painter, *note, g, header(index, g), state, *m_tiles);
}
