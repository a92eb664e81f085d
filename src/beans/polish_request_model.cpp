#include "beans/polish_request_model.h"

QJsonObject PolishRequestModel::toJson() const {
    return QJsonObject{{QStringLiteral("unique_id"), uniqueId},
                       {QStringLiteral("result"), result},
                       {QStringLiteral("category"), polishCategoryCode(PolishCategory::realtimeVoice)}};
}

// Only the fields that decide equality, so equal requests hash alike.
size_t qHash(const PolishRequestModel& model, size_t seed) {
    return qHashMulti(seed, model.uniqueId, model.result);
}
