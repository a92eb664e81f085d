/*
 * Works out the feature settings and stores nothing: the text-size steps come from AppService's
 * table, and the key chosen for one role leaves the other key to the other role.
 */
#include "pages/setting/feat_rules.h"

#include "app/app_service.h"

QList<double> FeatRules::textScaleSteps() {
    return QList<double>(AppService::kTextScaleSteps.begin(), AppService::kTextScaleSteps.end());
}

QString FeatRules::textScaleLabel(double step) {
    return QStringLiteral("%1px").arg(qRound(step * 14));
}

double FeatRules::snapTextScale(double value) { return AppService::snapTextScale(value); }

KeyboardSetType FeatRules::other(KeyboardSetType type) {
    return type == KeyboardSetType::enter ? KeyboardSetType::enterAndShift : KeyboardSetType::enter;
}

// From send enter and line enterAndShift, choosing enterAndShift gives send enterAndShift and line
// enter.
std::optional<FeatRules::Keys> FeatRules::chooseSend(Keys current, KeyboardSetType send) {
    if (current.send == send) return std::nullopt;
    return Keys{send, other(send)};
}

std::optional<FeatRules::Keys> FeatRules::chooseLine(Keys current, KeyboardSetType line) {
    if (current.line == line) return std::nullopt;
    return Keys{other(line), line};
}
