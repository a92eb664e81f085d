#pragma once

#include <QString>

// The two key chords of the composer; stored by value name.
enum class KeyboardSetType { enter, enterAndShift };

QString keyboardSetTypeName(KeyboardSetType type);
// The value whose name equals the text; `enter` when none does.
KeyboardSetType getKeyboardSetTypeWithNameString(const QString& name);
