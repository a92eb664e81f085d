/*
 * Maps the key-chord setting to its stored name and back; the comparison is case-sensitive, and
 * other texts read as `enter`.
 */
#include "beans/keyboard_set_type.h"

QString keyboardSetTypeName(KeyboardSetType type) {
    return type == KeyboardSetType::enterAndShift ? QStringLiteral("enterAndShift") : QStringLiteral("enter");
}

KeyboardSetType getKeyboardSetTypeWithNameString(const QString& name) {
    return name == QLatin1String("enterAndShift") ? KeyboardSetType::enterAndShift : KeyboardSetType::enter;
}
