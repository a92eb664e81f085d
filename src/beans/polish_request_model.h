#pragma once

#include "beans/app_enums.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

// The request "polish": tidy up a voice transcript with the AI.
struct PolishRequestModel {
    QString uniqueId;  // the voice attachment's file id
    QString result;    // the transcript text
    PolishCategory category = PolishCategory::realtimeVoice;

    QJsonObject toJson() const;
    // Equal when the attachment and the text are equal, whatever the category.
    friend bool operator==(const PolishRequestModel& a, const PolishRequestModel& b) {
        return a.uniqueId == b.uniqueId && a.result == b.result;
    }
};

size_t qHash(const PolishRequestModel& model, size_t seed = 0);
