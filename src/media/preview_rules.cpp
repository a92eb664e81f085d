#include "media/preview_rules.h"

#include <QtGlobal>
#include <numbers>

namespace PreviewRules {

double wheelScale(std::optional<double> current, double scrollDy) {
    double scale = current.value_or(1.0);
    if (scrollDy < -kWheelDeadZone)
        scale += kWheelStep;
    else if (scrollDy > kWheelDeadZone)
        scale -= kWheelStep;
    return qBound(kMinScale, scale, kMaxScale);
}

double buttonScale(std::optional<double> current, double zoomValue, double step) {
    return qBound(kMinScale, current.value_or(zoomValue) + step, kMaxScale);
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
