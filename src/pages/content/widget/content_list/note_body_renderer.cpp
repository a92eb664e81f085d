#include "pages/content/widget/content_list/note_body_renderer.h"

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

std::unique_ptr<QTextDocument> PlainNoteBodyRenderer::document(const ContentBean& note) const {
    auto doc = std::make_unique<QTextDocument>();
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

QWidget* PlainNoteBodyRenderer::liveView(const QTextDocument& doc, QWidget* parent,
                                         std::function<void(const QString&)> selected) const {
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
