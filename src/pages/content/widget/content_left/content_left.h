#pragma once

#include <QWidget>

// The notes page's left pane: the search box, the fixed views with their
// counts and the user's tags.
class ContentLeft : public QWidget {
    Q_OBJECT
public:
    explicit ContentLeft(QWidget* parent = nullptr);
};
