#pragma once

#include <QSizeF>
#include <optional>

// The numbers of the image-preview window: zoom by wheel and buttons, the
// scale range of the picture view, left rotation by quarter turns and the
// window size that fits a rotated picture. Pure functions, called by the page.
namespace PreviewRules {

inline constexpr double kMinScale = 0.1;
inline constexpr double kMaxScale = 2.0;
inline constexpr double kWheelStep = 0.06;
inline constexpr double kButtonStep = 0.2;
inline constexpr double kWheelDeadZone = 5;  // scroll deltas of at most this change nothing
inline const QSizeF kFallbackScreen{720, 500};

// The scale after one wheel event; scrollDy > 0 scrolls down (zooms out).
// With no current scale the base is 1.0. A step stops at [0.1, 2.0], but
// zooming in never lowers the scale and zooming out never raises it: a
// scale outside the range stays until a step goes back toward it. Steps
// of at most 5 leave the scale as it is.
double wheelScale(std::optional<double> current, double scrollDy);
// The scale after a zoom button: the current scale (the last zoom value when
// the view has none) plus `step` (+0.2 or -0.2), by the same rule.
double buttonScale(std::optional<double> current, double zoomValue, double step);

// The picture view's own range for a picture in a view: from 0.4 x the scale
// that shows it whole to 2 x the scale that covers the view.
struct ScaleRange {
    double contained = 1;
    double min = 0.4;
    double max = 2;
};
ScaleRange scaleRange(const QSizeF& picture, const QSizeF& view);
double clampToRange(double scale, const ScaleRange& range);

// Left rotation counted in quarter turns, 0 to 4 (4 is a whole turn, drawn
// upright). A turn from 4 starts again at 0 first, so the fifth turn is the
// first again.
int rotateLeft(int quarterTurns);
// The rotation in radians (negative: to the left).
double radians(int quarterTurns);
bool isSideways(int quarterTurns);

// The target of adjustImageSize: the scale of the picture view and the
// window size for a picture (measured upright) after quarterTurns, on a
// screen (720 x 500 when a side is not positive). A wide picture takes 60 %
// of the screen's width, any other one 80 % of its height.
struct Fit {
    double scale = 1;
    QSizeF window;
};
Fit adjustImageSize(const QSizeF& picture, int quarterTurns, const QSizeF& screen);

}  // namespace PreviewRules
