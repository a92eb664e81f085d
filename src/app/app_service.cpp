/*
 * Loads the stored input and display settings into observables that the interface can follow. The
 * service is created lazily through the registry, and init has to run before the stored values
 * replace the defaults.
 */
#include "app/app_service.h"

#include "utils/app_storage_util.h"
#include "utils/service_registry.h"

#include <cmath>

Observable<double> textScaleNotifier{1.0};

void AppService::registerLazily() {
    ServiceRegistry::lazyPut<AppService>([] { return std::make_unique<AppService>(); });
}

// Registers the service on first use, so callers need not call registerLazily beforehand.
AppService* AppService::to() {
    if (!ServiceRegistry::isRegistered<AppService>()) registerLazily();
    return ServiceRegistry::find<AppService>();
}

void AppService::init() {
    initTextScale();
    isHasWindowInput.set(AppStorageUtil::getBool(QStringLiteral("isHasWindowInput"), true));
    keyBoardLineType.set(getKeyboardSetTypeWithNameString(
        AppStorageUtil::getString(QStringLiteral("keyBoardLineType"), QStringLiteral("enterAndShift"))));
    keyBoardSendDataType.set(getKeyboardSetTypeWithNameString(
        AppStorageUtil::getString(QStringLiteral("keyBoardSendDataType"), QStringLiteral("enter"))));
}

void AppService::initTextScale() {
    // Snapping makes sure that listeners see one of the listed steps, whatever number was stored.
    textScaleNotifier.set(snapTextScale(AppStorageUtil::getDouble(QStringLiteral("textScale"), 1.0)));
}

double AppService::snapTextScale(double stored) {
    for (double step : kTextScaleSteps)
        if (step == stored) return step;
    // Relies on the list having at least one step. On a tie the step listed first wins, because a
    // later one must be closer by more than the tolerance.
    double best = kTextScaleSteps.front();
    for (double step : kTextScaleSteps)
        // A tolerance so that a true tie (1.06 between 1.0 and 1.12) is not
        // decided by floating-point noise.
        if (std::abs(step - stored) < std::abs(best - stored) - 1e-9) best = step;
    return best;
}
