#include "pages/content/widget/content_list/note_body_renderer.h"

#include "pages/content/widget/quote_list_toast.h"
#include "widget/build_text/build_text.h"
#include "widget/view_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

namespace {
void layOutAt(QTextDocument& doc, int width) {
    if (!qFuzzyCompare(doc.textWidth(), qreal(width))) doc.setTextWidth(width);
}
}  // namespace

std::shared_ptr<QTextDocument> PlainNoteBodyRenderer::document(const ContentBean& note) const {
    auto doc = std::make_shared<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(ViewTheme::font(kFontPx));
    doc->setUndoRedoEnabled(false);
    // Inserted as text through a cursor: note text is never read as markup.
    QTextCursor(doc.get()).insertText(getCopyValue(note.content));
    return doc;
}

int PlainNoteBodyRenderer::height(QTextDocument& doc, int width) const {
    layOutAt(doc, qMax(1, width));
    return qCeil(doc.size().height());
}

void PlainNoteBodyRenderer::paint(QPainter& painter, QTextDocument& doc, const QRect& rect) const {
    layOutAt(doc, qMax(1, rect.width()));
    painter.save();
    painter.translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, ViewTheme::kDark);
    context.clip = QRectF(0, 0, rect.width(), rect.height());
    painter.setClipRect(context.clip);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

QWidget* PlainNoteBodyRenderer::liveView(const ContentBean&, std::shared_ptr<QTextDocument> shared, QWidget* parent,
                                         std::function<void(const QString&)> selected) const {
    const QTextDocument& doc = *shared;
    auto* view = new QTextEdit(parent);
    view->setObjectName(QStringLiteral("liveNoteBody"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    QTextDocument* copy = doc.clone(view);
    copy->setDocumentMargin(0);
    view->setDocument(copy);
    view->setFont(doc.defaultFont());
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, ViewTheme::kDark);
    palette.setColor(QPalette::Highlight, ViewTheme::kSelection);
    palette.setColor(QPalette::HighlightedText, ViewTheme::kDark);
    view->setPalette(palette);
    if (selected) {
        QObject::connect(view, &QTextEdit::selectionChanged, view, [view, selected] {
            selected(view->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        });
    }
    return view;
}

std::shared_ptr<QTextDocument> RichNoteBodyRenderer::document(const ContentBean& note) const {
    return BuildTextDocument::build(note.content, BuildTextStyle::current());
}

int RichNoteBodyRenderer::height(QTextDocument& doc, int width) const {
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
    if (selected) view->onSelectText = [selected](const QString& text, bool cleared) { selected(cleared ? QString() : text); };
    view->onQuoteTap = [view](const QString& uniqueId) { QuotedNoteOpener::open(uniqueId, view); };
    return view;
}
