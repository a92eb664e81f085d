/*
 * Draws a card's text through BuildText, either straight onto the list's painter or as a live
 * widget over the same document. Measuring and painting pass the same collapse arguments, and the
 * live view is set to collapse too, so a row should keep its look when the pointer enters it.
 */
#include "pages/content/widget/card/note_body_renderer.h"

#include "pages/content/widget/card/quote_list_toast.h"
#include "widget/build_text/build_text.h"

#include <QPainter>
#include <QTextDocument>
#include <QtMath>

std::shared_ptr<QTextDocument> RichNoteBodyRenderer::document(const ContentBean& note) const {
    return BuildTextDocument::build(note.content, BuildTextStyle::current());
}

int RichNoteBodyRenderer::height(QTextDocument& doc, int width, bool expanded) const {
    // Rounded up, so a fractional height never loses the last pixel row; the width is kept at 1 or
    // more.
    return qCeil(BuildText::heightFor(doc, qMax(1, width), true, expanded));
}

void RichNoteBodyRenderer::paint(QPainter& painter, QTextDocument& doc, const QRect& rect, bool expanded) const {
    BuildText::paint(&painter, doc, QRectF(rect), true, expanded);
}

QWidget* RichNoteBodyRenderer::liveView(const ContentBean& note, std::shared_ptr<QTextDocument> doc, QWidget* parent,
                                        LiveTextHooks hooks) const {
    auto* view = new BuildText(parent);
    view->setObjectName(QStringLiteral("liveNoteBody"));
    view->setNoteId(note.id);
    view->setCanCollapse(true);
    view->setExpanded(hooks.expanded);
    view->setDocument(std::move(doc));
    view->onSelectText = std::move(hooks.selected);
    view->onExpandChanged = std::move(hooks.expandChanged);
    view->checkedChange = std::move(hooks.checkedChange);
    view->onTagTap = std::move(hooks.tagTap);
    // The view itself is the context, so the quoted note opens over the window that holds it.
    view->onQuoteTap = [view](const QString& uniqueId) { QuotedNoteOpener::open(uniqueId, view); };
    return view;
}
