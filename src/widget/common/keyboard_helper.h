#pragma once

// The keyboard state at this moment.
class KeyboardHelper {
public:
    // Either Meta key held.
    static bool isCommandPressed();
    // Either Control key held.
    static bool isControlPressed();
};
