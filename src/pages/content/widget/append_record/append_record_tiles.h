#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/append_record/append_record_card.h"
#include "pages/content/widget/append_record/append_record_list.h"
#include "pages/content/widget/lru_cache.h"

#include <QHash>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <memory>
#include <optional>

class AppendRecordActions;
class CardTileService;
class RichNoteBodyRenderer;
class QPainter;
class QTextDocument;
class QWidget;

// The follow-up lists of the painted note cards: their sizes and painting
// (through the card's tile service) and the pointer over them (through the
// list's CardPointer), with the little view state they keep: whether each
// list shows in full, which records show their long text whole, and the
// record card under the pointer. Lists are known by their parent's row key;
// each starts from its record count the first time it is laid out, and
// again after forgetLists(), which a list built anew calls. What of that
// state moves a list's height is part of its row's measured-height key.
class AppendRecordTiles {
public:
    static constexpr int kDocumentCache = 200;

    // The registry's, made on first use.
    static AppendRecordTiles& instance();

    AppendRecordTiles();
    ~AppendRecordTiles();

    AppendRecordActions& actions() const { return *m_actions; }
    void setActions(std::unique_ptr<AppendRecordActions> actions);

    QSize size(const ContentBean& parentNote, int width, const CardTileService& tiles) const;
    void paint(QPainter& painter, const ContentBean& parentNote, const QRect& rect, const CardTileService& tiles) const;

    bool isAppendCollapsed(const ContentBean& parentNote) const;
    // The record card under the pointer (its unique id), "" for none.
    QString hoveredRecord() const { return m_hoverRecord; }
    bool isExpanded(const ContentBean& record) const;
    AppendRecordList::Layout layoutOf(const ContentBean& parentNote, int width, const CardTileService& tiles) const;
    // A card of the layout with the list's top left at `origin`.
    AppendRecordCard::Geometry cardOf(const ContentBean& parentNote, const AppendRecordList::Card& card, QPoint origin,
                                      int width, bool hovered, const CardTileService& tiles) const;

    // The pointer over the list that `parentNote`'s card shows at `rect`
    // (the list's viewport coordinates). Each answers the row keys to repaint.
    struct Hover {
        QStringList repaint;
        bool tappable = false;
    };
    Hover hover(const ContentBean& parentNote, const QRect& rect, QPoint pos, const CardTileService& tiles);
    QStringList leave();
    void press(const ContentBean& parentNote, const QRect& rect, QPoint pos, const CardTileService& tiles);
    // A release on what the press began on runs it; true when the list's
    // height changed (its row is to be measured again).
    bool release(const ContentBean& parentNote, const QRect& rect, QPoint pos, const CardTileService& tiles,
                 QWidget* context);
    struct Tip {
        QString text;
        QRect rect;
    };
    // The label of an icon-only button under the pointer.
    std::optional<Tip> toolTip(const ContentBean& parentNote, const QRect& rect, QPoint pos,
                               const CardTileService& tiles) const;

    // What of the view state moves the list's height (limited or in full,
    // which long texts show whole), for the list's measured heights to be
    // told apart: the same for the same state.
    size_t shownState(const ContentBean& parentNote) const;
    // Every list starts again from its record count.
    void forgetLists();

private:
    struct Target {
        enum class Part { none, button, card, item, toggle };
        Part part = Part::none;
        QString record;  // unique id
        int item = -1;
        bool operator==(const Target&) const = default;
    };
    struct DocKey {
        QString key;
        size_t text;
        int scale;
        bool operator==(const DocKey&) const = default;
    };
    friend size_t qHash(const DocKey& k, size_t seed = 0) { return qHashMulti(seed, k.key, k.text, k.scale); }

    Target targetAt(const ContentBean& parentNote, const QRect& rect, QPoint pos, const CardTileService& tiles,
                    AppendRecordCard::Geometry* geometry = nullptr) const;
    AppendRecordCard::Text textOf(const ContentBean& record, int width) const;
    std::shared_ptr<QTextDocument> documentOf(const ContentBean& record) const;
    void runItem(const ContentBean& parentNote, const QString& recordId, HeaderItem::Kind kind, QWidget* context);

    std::unique_ptr<RichNoteBodyRenderer> m_renderer;
    std::unique_ptr<AppendRecordActions> m_actions;
    mutable QHash<QString, bool> m_collapsed;  // isAppendCollapsed by the parent's row key
    QHash<QString, bool> m_expanded;           // by record key: unique id and update time
    mutable LruCache<DocKey, std::shared_ptr<QTextDocument>> m_documents{kDocumentCache};
    QString m_hoverParent;
    QString m_hoverRecord;
    int m_hoverItem = -1;
    QString m_pressParent;
    Target m_pressed;
};
