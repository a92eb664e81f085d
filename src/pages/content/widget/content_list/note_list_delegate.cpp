#include "pages/content/widget/content_list/note_list_delegate.h"

#include "pages/content/widget/content_list/note_body_renderer.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "widget/view_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kCard(0xFF, 0xFF, 0xFF);
const QColor kEditorFrame(0x08, 0xB8, 0x60);
constexpr qreal kCorner = 8;

const NoteListModel* modelOf(const QModelIndex& index) { return qobject_cast<const NoteListModel*>(index.model()); }
}  // namespace

NoteListDelegate::NoteListDelegate(NoteBodyRenderer* renderer, QObject* parent)
    : QAbstractItemDelegate(parent), m_renderer(renderer) {}

NoteListDelegate::~NoteListDelegate() = default;

int NoteListDelegate::bodyWidth() const { return qMax(1, m_rowWidth - 2 * kSideMargin - 2 * kPadX); }

QRect NoteListDelegate::cardRect(const QRect& rowRect, int row) {
    return rowRect.adjusted(kSideMargin, row == 0 ? kTopSpace : 0, -kSideMargin, -kGap);
}

QRect NoteListDelegate::bodyRect(const QRect& rowRect, int row) const {
    QRect body = cardRect(rowRect, row).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    body.setWidth(bodyWidth());
    return body;
}

NoteListDelegate::DocKey NoteListDelegate::docKey(const QModelIndex& index) const {
    return {index.data(NoteListModel::KeyRole).toString(), index.data(NoteListModel::RevisionRole).value<quint64>(),
            int(ViewTheme::textScale() * 1000)};
}

std::shared_ptr<QTextDocument> NoteListDelegate::sharedDocumentFor(const QModelIndex& index) const {
    const NoteListModel* model = modelOf(index);
    const ContentBean* note = model ? model->noteAt(index.row()) : nullptr;
    if (!note || !m_renderer) return nullptr;
    const DocKey key = docKey(index);
    if (auto* cached = m_documents.find(key)) return *cached;
    ++m_documentsBuilt;
    return m_documents.put(key, m_renderer->document(*note));
}

int NoteListDelegate::bodyHeight(const QModelIndex& index) const {
    const HeightKey key{docKey(index), bodyWidth()};
    if (const int* cached = m_heights.find(key)) return *cached;
    QTextDocument* doc = documentFor(index);
    const int height = doc ? m_renderer->height(*doc, key.width) : 0;
    ++m_heightsMeasured;
    m_heights.put(key, height);
    return height;
}

void NoteListDelegate::forgetHeight(const QModelIndex& index) {
    m_heights.remove({docKey(index), bodyWidth()});
}

QSize NoteListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int top = index.row() == 0 ? kTopSpace : 0;
    if (index.data(NoteListModel::EditingRole).toBool()) return {m_rowWidth, top + kEditorHeight + kGap};
    return {m_rowWidth, top + 2 * kPadY + bodyHeight(index) + kGap};
}

void NoteListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect card = cardRect(option.rect, index.row());
    const bool editing = index.data(NoteListModel::EditingRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card), kCorner, kCorner);
    painter->fillPath(path, kCard);
    if (editing) {
        // The editor row's own widget lies over it; the frame shows while it is built.
        painter->setPen(QPen(kEditorFrame, 1));
        painter->drawPath(path);
    }
    painter->restore();
    if (editing) return;
    if (QTextDocument* doc = documentFor(index)) m_renderer->paint(*painter, *doc, bodyRect(option.rect, index.row()));
}
