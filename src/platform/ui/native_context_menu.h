#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

// The desktop's own context menu: entries with labels, enabled states and
// separators, shown at a position in window coordinates. The clicked entry
// is reported first, the close afterwards (also when nothing was chosen).
class NativeContextMenu {
public:
    struct Entry {
        QString label;
        bool enabled = true;
        bool separator = false;
    };

    // Shows the menu for `window` (a top-level widget); onClicked gets the
    // index of the chosen entry in `entries`. The menu deletes itself after
    // closing. The device pixel ratio is the toolkit's concern here.
    static QMenu* show(QWidget* window, const QList<Entry>& entries, const QPoint& windowPosition,
                       std::function<void(int index)> onClicked, std::function<void()> onClosed);
};
