/*
 * Builds a QMenu from a list of entries, pops it up without waiting and reports through two
 * callbacks. The choice comes from the action, the close from a later turn of the loop, which also
 * deletes the menu.
 */
#include "platform/ui/native_context_menu.h"

#include "utils/async.h"

#include <QMenu>
#include <QWidget>

QMenu* NativeContextMenu::show(QWidget* window, const QList<Entry>& entries, const QPoint& windowPosition,
                               std::function<void(int)> onClicked, std::function<void()> onClosed) {
    auto* menu = new QMenu(window);
    // The menu must outlive its closing, since the action and the posted close still use it.
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.label);
        action->setEnabled(entry.enabled);
        // The index counts separators too: with A, a separator and B, choosing B reports 2.
        QObject::connect(action, &QAction::triggered, menu, [onClicked, i] {
            if (onClicked) onClicked(i);
        });
    }
    // A menu hides before its action fires; the close is reported on the
    // next turn of the loop, after the choice.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, onClosed] {
        postToLoop(menu, [menu, onClosed] {
            if (onClosed) onClosed();
            menu->deleteLater();
        });
    });
    const QPoint global = window ? window->mapToGlobal(windowPosition) : windowPosition;
    menu->popup(global);
    return menu;
}
