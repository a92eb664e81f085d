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
    // The body as a document; built from the note's operations, never from HTML.
    virtual std::unique_ptr<QTextDocument> document(const ContentBean& note) const = 0;
    // Height in pixels of the document laid out `width` pixels wide.
    virtual int height(QTextDocument& doc, int width) const = 0;
    // Draws the document laid out rect.width() wide at rect's top left.
    virtual void paint(QPainter& painter, QTextDocument& doc, const QRect& rect) const = 0;
    // A read-only, selectable view showing `doc` as paint() draws it;
    // `selected` hears the selected text whenever it changes.
    virtual QWidget* liveView(const QTextDocument& doc, QWidget* parent,
                              std::function<void(const QString&)> selected) const = 0;
};

// The plain text of the note's operations (quotes left out), in the list's
// text size and colour.
class PlainNoteBodyRenderer : public NoteBodyRenderer {
public:
    static constexpr double kFontPx = 15;

    std::unique_ptr<QTextDocument> document(const ContentBean& note) const override;
    int height(QTextDocument& doc, int width) const override;
    void paint(QPainter& painter, QTextDocument& doc, const QRect& rect) const override;
    QWidget* liveView(const QTextDocument& doc, QWidget* parent,
                      std::function<void(const QString&)> selected) const override;
};
