#pragma once

#include "beans/keyboard_set_type.h"
#include "utils/observable.h"

#include <QObject>
#include <array>

// The text scale of the main window; always one of kTextScaleSteps.
extern Observable<double> textScaleNotifier;

// The application's settings service: send keys, window input and the text
// scale, loaded from the key-value store.
class AppService : public QObject {
public:
    static constexpr std::array<double, 8> kTextScaleSteps{0.84, 1.0, 1.12, 1.27, 1.4, 1.55, 1.68, 1.84};

    Observable<bool> isHasWindowInput{true};
    Observable<KeyboardSetType> keyBoardLineType{KeyboardSetType::enterAndShift};
    Observable<KeyboardSetType> keyBoardSendDataType{KeyboardSetType::enter};

    // Registers the service in the registry; it is made on first lookup.
    static void registerLazily();
    // The registered instance (registers it when needed).
    static AppService* to();

    void init();
    void initTextScale();

    // The step nearest to a stored value; a tie keeps the smaller step.
    static double snapTextScale(double stored);
};
