#pragma once

#include "beans/content_bean.h"

#include <QRect>
#include <functional>
#include <memory>

class QPainter;
class QTextDocument;
class QWidget;

// How the note list draws a note's body. The list builds one document per
// note and content revision (and keeps it in a bounded cache), asks its
// height at a width, and paints it; only the row under the pointer gets a
// live view, so its text can be selected. Swapping in another renderer
// changes nothing else in the list.
class NoteBodyRenderer {
public:
    virtual ~NoteBodyRenderer() = default;
    // The body as a document; built from the note's operations, never from
    // HTML. Shared: the live view keeps it while the cache may let it go.
    virtual std::shared_ptr<QTextDocument> document(const ContentBean& note) const = 0;
    // Height in pixels of the document laid out `width` pixels wide.
    virtual int height(QTextDocument& doc, int width) const = 0;
    // Draws the document laid out rect.width() wide at rect's top left.
    virtual void paint(QPainter& painter, QTextDocument& doc, const QRect& rect) const = 0;
    // A read-only, selectable view showing the note's `doc` as paint() draws
    // it; `selected` hears the selected text whenever it changes ("" when the
    // selection is dropped).
    virtual QWidget* liveView(const ContentBean& note, std::shared_ptr<QTextDocument> doc, QWidget* parent,
                              std::function<void(const QString&)> selected) const = 0;
};

// The note's rich text as the read-only note text shows it (tags, links,
// quotes, lists and check boxes); the live view is a BuildText over the
// row's own document, whose quote taps open the quoted note.
class RichNoteBodyRenderer : public NoteBodyRenderer {
public:
    std::shared_ptr<QTextDocument> document(const ContentBean& note) const override;
    int height(QTextDocument& doc, int width) const override;
    void paint(QPainter& painter, QTextDocument& doc, const QRect& rect) const override;
    QWidget* liveView(const ContentBean& note, std::shared_ptr<QTextDocument> doc, QWidget* parent,
                      std::function<void(const QString&)> selected) const override;
};
