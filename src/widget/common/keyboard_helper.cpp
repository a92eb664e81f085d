#include "widget/common/keyboard_helper.h"

#include <QGuiApplication>

// Qt reports the modifier for both keys of a pair, so the left or right key
// alone counts.
bool KeyboardHelper::isCommandPressed() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::MetaModifier);
}

bool KeyboardHelper::isControlPressed() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
