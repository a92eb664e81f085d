#pragma once

#include <algorithm>

// The side pane's width rules, apart from any widget so they can be checked
// on their own. The notes column keeps at least 400 px beside the pane and
// the left rail its 64 px; the pane is never narrower than 330 px. (The width a
// pane opens at is the controller's: the stored one, raised to 330, not capped.)
namespace AiPaneWidth {

inline constexpr double kMin = 330;
inline constexpr double kReservedBeside = 400 + 64;

// The widest a drag may make the pane in a window of that width.
inline double maximum(double windowWidth) { return std::max(kMin, windowWidth - kReservedBeside); }

// The width after a horizontal drag of dx (dragging left, dx < 0, widens).
inline double dragged(double width, double dx, double windowWidth) {
    return std::clamp(width - dx, kMin, maximum(windowWidth));
}

}  // namespace AiPaneWidth
