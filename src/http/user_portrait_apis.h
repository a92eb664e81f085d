#pragma once

#include "beans/portrait_category_model.h"
#include "utils/async.h"

#include <QJsonArray>
#include <QJsonValue>
#include <optional>

class QObject;

// The calls of the profile questionnaire, through the one HTTP client.
class UserPortraitApis {
public:
    UserPortraitApis() = delete;

    // GET "/v1/portrait_category": the root question, or none when the
    // request fails, the reply has no data, or the data is not a tree of
    // questions the user can answer (a wrong type, a question without
    // answers, nesting deeper than PortraitCategoryModel::kMaxDepth).
    static void getPortraitCategory(QObject* context, Completion<std::optional<PortraitCategoryModel>> done);
    // POST "/v1/user/portrait" {"potraits": answers}.
    static void savePortraitCategory(const QJsonArray& answers, QObject* context, Completion<QJsonValue> done);
    // PUT "/v1/user/portrait/ignore" without a body.
    static void ignorePortraitDialog(QObject* context, Completion<QJsonValue> done);

    // The reply's data as the root question, under the same rules.
    static std::optional<PortraitCategoryModel> readCategory(const QJsonValue& data);
};
