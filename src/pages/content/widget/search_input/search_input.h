#pragma once

#include <QWidget>

// The search field at the top of the left pane, with its history overlay.
class SearchInput : public QWidget {
    Q_OBJECT
public:
    explicit SearchInput(QWidget* parent = nullptr);
};
