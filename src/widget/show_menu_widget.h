#pragma once

#include "beans/search_note_item.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class SvgIcon;

// One earlier search in the history list: the history icon and the search
// text, cut off with an ellipsis at the row's end, on white or on the
// highlight.
class SearchHistoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    explicit SearchHistoryRow(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // The text as drawn at the row's present width.
    QString shownText() const;
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    void setOnHover(std::function<void()> fn) { m_onHover = std::move(fn); }
    void setOnPress(std::function<void()> fn) { m_onPress = std::move(fn); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect textRect() const;

    QString m_text;
    bool m_highlighted = false;
    std::function<void()> m_onHover;
    std::function<void()> m_onPress;
};

// The drop-down of earlier searches under the tag pane's search field, an
// entry of the window's overlay: a white box at a fixed place of the window
// with the title row (heading and clear-all icon) and one row per earlier
// search. It scrolls, without a scroll bar, once it would pass its maximum
// height. Pressing a row hands its text to the select action; the clear icon
// runs the clear action and leaves the list open, so the owner hands it the
// emptied list with setSearches. Whoever shows it removes it (deleting it).
class ShowMenuWidget : public QWidget {
    Q_OBJECT
public:
    using SelectAction = std::function<void(const QString& text)>;
    using ClearAction = std::function<void()>;

    static constexpr QPoint kPlace{15, 50};  // the box's top-left in the window
    static constexpr int kWidth = 255;
    static constexpr int kMaxHeight = 255;
    static constexpr int kRadius = 4;
    static constexpr int kShadow = 6;  // room around the box for its shadow
    static constexpr int kRowHeight = 36;
    static constexpr int kEntryMs = 300;
    inline static const QColor kHighlight{0xD2, 0xF2, 0xE1, 0x33};
    inline static const QColor kClearHover{0xEB, 0x30, 0x30};

    ShowMenuWidget(QList<SearchNoteItem> searches, SelectAction onSelect, ClearAction onClear,
                   QWidget* parent = nullptr);

    // Inserts a new list into the overlay of `context`'s window and starts
    // its entry animation; nullptr (nothing shown) when that window has no
    // overlay.
    static ShowMenuWidget* show(QWidget* context, QList<SearchNoteItem> searches, SelectAction onSelect,
                                ClearAction onClear);

    void setSearches(QList<SearchNoteItem> searches);
    QList<SearchNoteItem> searches() const { return m_searches; }

    // -1 while no row is highlighted.
    int highlightedIndex() const { return m_highlighted; }
    bool isClearHovered() const { return m_clearHovered; }
    // The white box, in this widget's coordinates.
    QRect boxRect() const;
    SvgIcon* clearIcon() const { return m_clear; }
    QLabel* title() const { return m_title; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The search rows, in the list's order.
    QList<SearchHistoryRow*> rows() const { return m_rows; }
    QVariantAnimation* entryAnimation() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTitleRow();
    void rebuildRows();
    void relayout();
    void setHighlighted(int index);
    void select(int index);

    QList<SearchNoteItem> m_searches;
    SelectAction m_onSelect;
    ClearAction m_onClear;
    int m_highlighted = -1;
    bool m_clearHovered = false;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_column;
    QLabel* m_title = nullptr;
    SvgIcon* m_clear = nullptr;
    QList<SearchHistoryRow*> m_rows;
    QVariantAnimation* m_entry;
    bool m_entered = false;
};
