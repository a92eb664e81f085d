#pragma once

#include "pages/content/widget/content_list/lru_cache.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QTextDocument>
#include <memory>

class NoteBodyRenderer;
class ContentBean;

// Paints one note row: the card and the note's body. Heights come from a
// cache keyed by the note's row key, its content revision, the width and
// the text scale; each body's document is built once per content and kept
// in a bounded cache. No widget per row.
class NoteListDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTopSpace = 16;     // above the first row
    static constexpr int kSideMargin = 16;   // card to column edge
    static constexpr int kGap = 12;          // under each card
    static constexpr int kPadX = 16;         // body inside the card
    static constexpr int kPadY = 14;
    static constexpr int kEditorHeight = 160;
    static constexpr int kDocumentCache = 300;
    static constexpr int kHeightCache = 50'000;

    explicit NoteListDelegate(NoteBodyRenderer* renderer, QObject* parent = nullptr);
    ~NoteListDelegate() override;

    // The width rows are laid out at: the list's viewport width.
    void setRowWidth(int width) { m_rowWidth = width; }
    int rowWidth() const { return m_rowWidth; }
    int bodyWidth() const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a row's card and body stand inside its rectangle.
    static QRect cardRect(const QRect& rowRect, int row);
    QRect bodyRect(const QRect& rowRect, int row) const;

    // The row's body document (built when not cached), or nullptr.
    QTextDocument* documentFor(const QModelIndex& index) const { return sharedDocumentFor(index).get(); }
    // The same, shared, for a view that must keep it past the cache.
    std::shared_ptr<QTextDocument> sharedDocumentFor(const QModelIndex& index) const;
    // Forgets the row's measured height, so the next size asks the renderer.
    void forgetHeight(const QModelIndex& index);

    // Counters for tests and benchmarks: documents built, heights measured.
    int documentsBuilt() const { return m_documentsBuilt; }
    int heightsMeasured() const { return m_heightsMeasured; }
    int cachedDocuments() const { return m_documents.size(); }

private:
    struct DocKey {
        QString key;
        quint64 revision;
        int scale;
        bool operator==(const DocKey&) const = default;
    };
    struct HeightKey {
        DocKey doc;
        int width;
        bool operator==(const HeightKey&) const = default;
    };
    friend size_t qHash(const DocKey& k, size_t seed = 0) { return qHashMulti(seed, k.key, k.revision, k.scale); }
    friend size_t qHash(const HeightKey& k, size_t seed = 0) { return qHashMulti(seed, k.doc, k.width); }

    DocKey docKey(const QModelIndex& index) const;
    int bodyHeight(const QModelIndex& index) const;

    NoteBodyRenderer* m_renderer;
    int m_rowWidth = 400;
    mutable LruCache<DocKey, std::shared_ptr<QTextDocument>> m_documents{kDocumentCache};
    mutable LruCache<HeightKey, int> m_heights{kHeightCache};
    mutable int m_documentsBuilt = 0;
    mutable int m_heightsMeasured = 0;
};
