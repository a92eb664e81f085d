#pragma once

#include "beans/content_bean.h"

#include <QRect>
#include <functional>
#include <memory>

class QPainter;
class QTextDocument;
class QWidget;

// What the live text view of a card reports to the card, and how it starts.
struct LiveTextHooks {
    bool expanded = false;  // a long text starts shown whole
    // The selected text whenever it changes; cleared when it is dropped.
    std::function<void(const QString& text, bool cleared)> selected;
    std::function<void(bool expanded)> expandChanged;
    std::function<void(int opIndex, const QString& value)> checkedChange;
    std::function<void(const QString& name)> tagTap;
};

// How the note list draws the text of a card. The list builds one document
// per note and content revision (and keeps it in a bounded cache), asks its
// height at a width, and paints it; only the row under the pointer gets a
// live view, so its text can be selected. A long text is cut to 220 px with
// the "展开" / "收起" toggle. Swapping in another renderer changes nothing
// else in the list.
class NoteBodyRenderer {
public:
    virtual ~NoteBodyRenderer() = default;
    // The body as a document; built from the note's operations, never from
    // HTML. Shared: the live view keeps it while the cache may let it go.
    virtual std::shared_ptr<QTextDocument> document(const ContentBean& note) const = 0;
    // Height in pixels of the document shown `width` pixels wide, cut or whole.
    virtual int height(QTextDocument& doc, int width, bool expanded) const = 0;
    // Draws the document laid out rect.width() wide at rect's top left.
    virtual void paint(QPainter& painter, QTextDocument& doc, const QRect& rect, bool expanded) const = 0;
    // A read-only, selectable view showing the note's `doc` as paint() draws it.
    virtual QWidget* liveView(const ContentBean& note, std::shared_ptr<QTextDocument> doc, QWidget* parent,
                              LiveTextHooks hooks) const = 0;
};

// The note's rich text as the read-only note text shows it (tags, links,
// quotes, lists and check boxes); the live view is a BuildText over the
// row's own document, whose quote taps open the quoted note.
class RichNoteBodyRenderer : public NoteBodyRenderer {
public:
    std::shared_ptr<QTextDocument> document(const ContentBean& note) const override;
    int height(QTextDocument& doc, int width, bool expanded) const override;
    void paint(QPainter& painter, QTextDocument& doc, const QRect& rect, bool expanded) const override;
    QWidget* liveView(const ContentBean& note, std::shared_ptr<QTextDocument> doc, QWidget* parent,
                      LiveTextHooks hooks) const override;
};
