#pragma once

#include "beans/keyboard_set_type.h"

#include <QList>
#include <QString>
#include <optional>

// The pure rules of the feature settings: the text-size steps with their
// labels, and the send and line-break keys, which never hold the same key.
class FeatRules {
public:
    struct Keys {
        KeyboardSetType send = KeyboardSetType::enter;
        KeyboardSetType line = KeyboardSetType::enterAndShift;
        bool operator==(const Keys&) const = default;
    };

    static QList<double> textScaleSteps();
    // The step times 14 to the nearest whole pixel: "12px" … "26px".
    static QString textScaleLabel(double step);
    // The step nearest to a value; a tie goes to the smaller step.
    static double snapTextScale(double value);

    // The keys after a click on a send-key box; nullopt when that box is
    // already ticked (nothing changes, nothing is written).
    static std::optional<Keys> chooseSend(Keys current, KeyboardSetType send);
    // The same for a click on a line-break box.
    static std::optional<Keys> chooseLine(Keys current, KeyboardSetType line);

private:
    static KeyboardSetType other(KeyboardSetType type);
};
