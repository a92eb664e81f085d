/*
 * Hands a note's rich text to BuildTextDocument and BuildText, which build, measure, paint and
 * show it.
 */
#include "pages/content/widget/content_list/note_body_renderer.h"

#include "pages/content/widget/quote_list_toast.h"
#include "widget/build_text/build_text.h"

#include <QPainter>
#include <QTextDocument>
#include <QtMath>

std::shared_ptr<QTextDocument> RichNoteBodyRenderer::document(const ContentBean& note) const {
    return BuildTextDocument::build(note.content, BuildTextStyle::current());
}

int RichNoteBodyRenderer::height(QTextDocument& doc, int width) const {
    // Rounded up so that a fraction of a pixel is not cut off: 20.2 gives 21. A width of 0 or less
    // is measured as 1.
    return qCeil(BuildText::heightFor(doc, qMax(1, width), false, false));
}

void RichNoteBodyRenderer::paint(QPainter& painter, QTextDocument& doc, const QRect& rect) const {
    BuildText::paint(&painter, doc, QRectF(rect), false, false);
}

QWidget* RichNoteBodyRenderer::liveView(const ContentBean& note, std::shared_ptr<QTextDocument> doc, QWidget* parent,
                                        std::function<void(const QString&)> selected) const {
    auto* view = new BuildText(parent);
    view->setObjectName(QStringLiteral("liveNoteBody"));
    view->setNoteId(note.id);
    view->setDocument(std::move(doc));
    // A cleared selection is passed on as an empty string, whatever text came with it.
    if (selected) view->onSelectText = [selected](const QString& text, bool cleared) { selected(cleared ? QString() : text); };
    // The view owns this callback, so the captured pointer is not outlived by it.
    view->onQuoteTap = [view](const QString& uniqueId) { QuotedNoteOpener::open(uniqueId, view); };
    return view;
}
