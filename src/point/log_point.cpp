#include "point/log_point.h"

#include "config/global.h"

void LogPoint::logBurialPoint(const QString& eventId) {
    // Kept as the one hook for view tracking; it reads the run environment
    // (where a tracker would be chosen) and deliberately sends nothing.
    (void)Global::runEnv;
    (void)eventId;
}

const QMap<ElementEvent, QString>& logPointMap() {
    static const QMap<ElementEvent, QString> map{
        {ElementEvent::mainBtn, QStringLiteral("310310001")},
        {ElementEvent::todoBtn, QStringLiteral("310310002")},
        {ElementEvent::needBtn, QStringLiteral("310310003")},
        {ElementEvent::textBtn, QStringLiteral("310310004")},
        {ElementEvent::imageAndViodeBtn, QStringLiteral("310310005")},
        {ElementEvent::fileBtn, QStringLiteral("310310006")},
        {ElementEvent::voiceBtn, QStringLiteral("310310007")},
        {ElementEvent::locationBtn, QStringLiteral("310310009")},
        {ElementEvent::linkBtn, QStringLiteral("310310010")},
    };
    return map;
}
