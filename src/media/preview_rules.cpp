#include "media/preview_rules.h"

#include <QtGlobal>
#include <numbers>

namespace PreviewRules {

namespace {
// One zoom step from `scale`, stopping at the bound it moves toward. A scale
// already past that bound stays where it is, so zooming in never shrinks a
// picture shown larger than the range allows (a small picture fitted to the
// screen) and zooming out never enlarges one; a step the other way moves
// it by the step, not by a jump to the range.
double stepScale(double scale, double step) {
    if (step > 0) return scale >= kMaxScale ? scale : qMin(scale + step, kMaxScale);
    return scale <= kMinScale ? scale : qMax(scale + step, kMinScale);
}
}  // namespace

double wheelScale(std::optional<double> current, double scrollDy) {
    const double scale = current.value_or(1.0);
    if (scrollDy < -kWheelDeadZone) return stepScale(scale, kWheelStep);
    if (scrollDy > kWheelDeadZone) return stepScale(scale, -kWheelStep);
    return scale;
}

double buttonScale(std::optional<double> current, double zoomValue, double step) {
    return stepScale(current.value_or(zoomValue), step);
}

ScaleRange scaleRange(const QSizeF& picture, const QSizeF& view) {
    if (picture.width() <= 0 || picture.height() <= 0 || view.width() <= 0 || view.height() <= 0) return {};
    const double across = view.width() / picture.width(), down = view.height() / picture.height();
    const double contained = qMin(across, down), covered = qMax(across, down);
    return {contained, 0.4 * contained, 2 * covered};
}

double clampToRange(double scale, const ScaleRange& range) { return qBound(range.min, scale, range.max); }

int rotateLeft(int quarterTurns) { return (quarterTurns >= 4 || quarterTurns < 0 ? 0 : quarterTurns) + 1; }

double radians(int quarterTurns) { return -quarterTurns * std::numbers::pi / 2; }

bool isSideways(int quarterTurns) { return quarterTurns % 2 != 0; }

Fit adjustImageSize(const QSizeF& picture, int quarterTurns, const QSizeF& screen) {
    QSizeF shown = picture;
    if (isSideways(quarterTurns)) shown.transpose();
    if (shown.width() <= 0 || shown.height() <= 0) shown = kFallbackScreen;
    const QSizeF on = screen.width() > 0 && screen.height() > 0 ? screen : kFallbackScreen;
    if (shown.height() < shown.width()) {
        const double width = 0.6 * on.width();
        return {width / shown.width(), QSizeF(width, shown.height() * width / shown.width())};
    }
    const double height = 0.8 * on.height();
    return {height / shown.height(), QSizeF(shown.width() * height / shown.height(), height)};
}

}  // namespace PreviewRules
