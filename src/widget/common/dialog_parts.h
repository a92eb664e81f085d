#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

class QLabel;
class QScrollArea;
class QWidget;

// Pieces the overlay dialogs build their boxes from.
namespace DialogParts {

// A label of plain text (markup in it shows as typed) in the theme's font
// of `px` and the colour given.
QLabel* label(const QString& text, double px, QColor colour, QWidget* parent, QFont::Weight weight = QFont::Normal);

// A frameless area that scrolls vertically only, white throughout; give it
// its content with setWidget.
QScrollArea* whiteScrollArea(QWidget* parent);

// The labels' texts, in order.
QStringList texts(const QList<QLabel*>& labels);

}  // namespace DialogParts
