#pragma once

#include "beans/content_item.h"
#include "widget/build_text/build_text_collapse.h"
#include "widget/build_text/build_text_document.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class BuildTextToggle;

// The one read-only view of a note's rich text: selectable, with tappable
// tags, links, quotes and check boxes, and the "展开" / "收起" toggle of a
// long note (canCollapse). It shows a document built by BuildTextDocument;
// the note list shows one of these over the row under the pointer and
// paints every other row itself with paint() and heightFor().
//
// It never writes the database: everything is reported to the owner
// through the callbacks below (absent ones are skipped). It keeps the copy
// state of the context menu in step (isTextSelected, hoverCopyType).
class BuildText : public QWidget {
    Q_OBJECT
public:
    explicit BuildText(QWidget* parent = nullptr);
    ~BuildText() override;

    // The document to show, shared with its owner (a list keeps one per
    // note). Laying it out here sets its text width to this view's width.
    // A selection in the document shown before is dropped (reported as
    // cleared); its hover look is undone.
    void setDocument(std::shared_ptr<QTextDocument> document);
    // Builds a document of its own from the content, unless `content` is
    // the same list as the one shown (a list shares its data when copied).
    void setContent(const QList<ContentItem>& content);
    std::shared_ptr<QTextDocument> document() const { return m_document; }

    // The note's id names the event its card emits when its context menu
    // closes ("<id>_contextualMenuArea"); the selection is dropped then.
    void setNoteId(const QString& noteId);
    QString noteId() const { return m_noteId; }

    void setCanCollapse(bool canCollapse);
    bool canCollapse() const { return m_canCollapse; }
    // Starts collapsed; the toggle flips it (onExpandChanged tells the owner).
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    // The selected text with cleared = false at every selection change, or
    // "" with cleared = true when the selection is dropped.
    std::function<void(const QString& text, bool cleared)> onSelectText;
    // A tapped check box: its line's content item index and the new state
    // ("checked" or "unchecked").
    std::function<void(int originalIndex, const QString& newState)> checkedChange;
    // A tapped tag: the text after its first "#" (the whole text when it
    // has none or ends with it).
    std::function<void(const QString& name)> onTagTap;
    std::function<void()> onDoubleTap;
    // A tapped quote: the quoted note's unique id. The usage event
    // lookReference is reported before. Without a handler it is logged.
    std::function<void(const QString& uniqueId)> onQuoteTap;
    std::function<void(bool expanded)> onExpandChanged;

    // The link or quote under the pointer (its content item index).
    std::optional<int> hoverIndex() const { return m_hoverIndex; }
    // Rises whenever the selection is dropped by the view itself.
    int selectKeyIndex() const { return m_selectKeyIndex; }
    QTextEdit* textView() const { return m_edit; }
    // The toggle, in this view's coordinates; empty when it does not show.
    QRect toggleGeometry() const;

    // Height of a document shown at a width, with the collapse rule.
    static qreal heightFor(QTextDocument& document, qreal width, bool canCollapse, bool expanded);
    // Paints a document into a rect as this view would (cut to 220 with
    // its band and toggle when collapsible), without a widget. The document
    // is laid out at the rect's width.
    static void paint(QPainter* painter, QTextDocument& document, const QRectF& rect, bool canCollapse,
                      bool expanded);
    // Where the toggle of a document painted at a width lies, relative to
    // the painted rect's top left; empty when no toggle shows.
    static QRectF toggleRectFor(QTextDocument& document, qreal width, bool canCollapse, bool expanded);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showDocument(std::shared_ptr<QTextDocument> document);
    void relayout();
    void subscribe();
    void onSelectionChanged();
    void onEventBus();
    void onFocusLost();
    void removeSelection();
    void report(const QString& text, bool cleared);

    bool handlePress(QMouseEvent* event);
    bool handleRelease(QMouseEvent* event);
    void handleMove(QMouseEvent* event);
    void updateHover(const BuildTextHit& hit);
    void setHover(std::optional<int> index);
    void tap(const BuildTextHit& hit);
    void toggleExpanded();

    BuildTextHit hitAtViewport(QPointF viewportPos) const;

    std::shared_ptr<QTextDocument> m_document;
    QList<ContentItem> m_content;
    bool m_ownsContent = false;
    bool m_followsScale = false;
    QString m_noteId;
    bool m_subscribed = false;
    bool m_canCollapse = false;
    bool m_expanded = false;

    QWidget* m_clip = nullptr;
    QTextEdit* m_edit = nullptr;
    BuildTextToggle* m_toggle = nullptr;

    std::optional<int> m_hoverIndex;
    BuildTextHit m_underPointer;
    BuildTextHit m_pressed;
    QPointF m_pressPos;
    bool m_isSecondaryDown = false;
    bool m_quiet = false;  // selection changes made by the view itself are not reported
    int m_selectKeyIndex = 0;
};
