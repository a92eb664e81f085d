/*
 * Small builders for the contents of dialogs, plus a reader that collects label texts. Each
 * builder gives its widget to the parent passed in, which then owns it.
 */
#include "widget/common/dialog_parts.h"

#include "widget/view_theme.h"

#include <QLabel>
#include <QScrollArea>

namespace DialogParts {

QLabel* label(const QString& text, double px, QColor colour, QWidget* parent, QFont::Weight weight) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(ViewTheme::font(px, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

QScrollArea* whiteScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, which matters because there is no horizontal
    // bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    return scroll;
}

QStringList texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (const QLabel* l : labels) out << l->text();
    return out;
}

}  // namespace DialogParts
