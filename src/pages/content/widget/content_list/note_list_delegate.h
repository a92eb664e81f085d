#pragma once

#include "pages/content/widget/card/card_actions.h"
#include "pages/content/widget/card/custom_card.h"
#include "pages/content/widget/lru_cache.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextDocument>
#include <memory>

class NoteBodyRenderer;
class NoteListModel;
class ContentBean;
class CardTileService;

// Paints each note row as its card (CustomCard): header, body by type and
// follow-up records. Heights come from a cache keyed by the note's row key,
// its revision, the width, the text scale and whether a long text is shown
// whole; each text's document is built once per content and kept in a
// bounded cache. No widget per row: the list hit-tests the cards with
// geometry() and header().
class NoteListDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // Above the first row: the load footer stands there when the list is at
    // its oldest end, so it never covers the first card.
    static constexpr int kTopSpace = 36;
    static constexpr int kSideMargin = CustomCard::kSideMargin;
    static constexpr int kGap = CustomCard::kBelow;  // under each card
    static constexpr int kEditorHeight = 160;
    // Several screens of the shortest cards; each document with its layout
    // is some 15 KB, and every row's height is kept apart from it.
    static constexpr int kDocumentCache = 100;
    // The view keeps every row's height; this spares a document build when
    // a row is measured again with the same key (a rebuild that changed
    // nothing, the first row giving up the space above the list).
    static constexpr int kHeightCache = 2000;

    explicit NoteListDelegate(NoteBodyRenderer* renderer, QObject* parent = nullptr);
    ~NoteListDelegate() override;

    void setNoteModel(const NoteListModel* model) { m_model = model; }
    void setActions(CardActions actions) { m_actions = std::move(actions); }
    const CardActions& actions() const { return m_actions; }
    // The tiles' painter; the placeholders unless given. Not owned.
    void setTiles(const CardTileService* tiles);
    const CardTileService& tiles() const { return *m_tiles; }
    const NoteBodyRenderer* renderer() const { return m_renderer; }

    // The width rows are laid out at: the list's viewport width.
    void setRowWidth(int width) { m_rowWidth = width; }
    // The card part of the in-place editor's row: as tall as its editor.
    void setEditorHeight(int height) { m_editorHeight = height; }
    int editorHeight() const { return m_editorHeight; }
    int rowWidth() const { return m_rowWidth; }
    int bodyWidth() const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a row's card stands inside its rectangle.
    static QRect cardRect(const QRect& rowRect, int row);
    // Where the row's text stands (the live text view's place); empty for a
    // card without text.
    QRect bodyRect(const QRect& rowRect, int row) const;
    // The whole card of a row laid out, and its header line.
    CustomCard::Geometry geometry(const QModelIndex& index, const QRect& rowRect) const;
    NoteHeader header(const QModelIndex& index, const CustomCard::Geometry& geometry) const;

    // The row's text document (built when not cached), or nullptr.
    QTextDocument* documentFor(const QModelIndex& index) const { return sharedDocumentFor(index).get(); }
    // The same, shared, for a view that must keep it past the cache.
    std::shared_ptr<QTextDocument> sharedDocumentFor(const QModelIndex& index) const;
    // Forgets the row's measured height, so the next size asks the renderer.
    void forgetHeight(const QModelIndex& index);

    // A long text shown whole (after "展开"), by row key.
    bool isExpanded(const QString& key) const { return m_expanded.contains(key); }
    void setExpanded(const QString& key, bool expanded);
    // The card under the pointer: its shadow level (0..1) and header item.
    void setHover(const QString& key, int item, double level);
    QString hoverKey() const { return m_hoverKey; }
    int hoverItem() const { return m_hoverItem; }
    // The card whose "..." menu is open ("" for none).
    void setMenuOpen(const QString& key) { m_menuOpenKey = key; }
    // The row whose text a live (selectable) view draws: the card leaves its
    // text to that view, so the glyphs are not drawn twice (which reads as bold).
    void setLiveKey(const QString& key) { m_liveKey = key; }

    // Counters for tests and benchmarks: documents built, heights measured,
    // sizes asked by the view.
    int documentsBuilt() const { return m_documentsBuilt; }
    int heightsMeasured() const { return m_heightsMeasured; }
    int sizesAsked() const { return m_sizesAsked; }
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
        bool expanded;
        size_t records;  // how the follow-up list and a voice card show (limited or in full, texts whole or hidden)
        bool operator==(const HeightKey&) const = default;
    };
    friend size_t qHash(const DocKey& k, size_t seed = 0) { return qHashMulti(seed, k.key, k.revision, k.scale); }
    friend size_t qHash(const HeightKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.doc, k.width, k.expanded, k.records);
    }

    DocKey docKey(const QModelIndex& index) const;
    HeightKey heightKey(const QModelIndex& index) const;
    // The cached document of `key`, built from `note` when missing; needs a renderer.
    std::shared_ptr<QTextDocument> documentOf(const ContentBean& note, const DocKey& key) const;
    int textHeight(const QModelIndex& index) const;
    int cardHeight(const QModelIndex& index) const;
    const ContentBean* noteOf(const QModelIndex& index) const;

    NoteBodyRenderer* m_renderer;
    const NoteListModel* m_model = nullptr;
    const CardTileService* m_tiles;
    CardActions m_actions;
    int m_rowWidth = 400;
    int m_editorHeight = kEditorHeight;
    QSet<QString> m_expanded;
    QString m_hoverKey;
    int m_hoverItem = -1;
    double m_hoverLevel = 0;
    QString m_menuOpenKey;
    QString m_liveKey;
    mutable LruCache<DocKey, std::shared_ptr<QTextDocument>> m_documents{kDocumentCache};
    mutable LruCache<HeightKey, int> m_heights{kHeightCache};
    mutable int m_documentsBuilt = 0;
    mutable int m_heightsMeasured = 0;
    mutable int m_sizesAsked = 0;
};
