/*
 * Loads, saves and skips the questionnaire through the shared DioManager. The load passes its
 * reply through readCategory; the two writes hand theirs to the caller unchanged.
 */
#include "http/user_portrait_apis.h"

#include "http/dio_manager.h"
#include "utils/log_utils.h"

#include <QJsonObject>

std::optional<PortraitCategoryModel> UserPortraitApis::readCategory(const QJsonValue& data) {
    // A failed request arrives as null and a reply without data as the text "success", so both end
    // here without a parse error in the log.
    if (!data.isObject()) return std::nullopt;
    QString error;
    auto root = PortraitCategoryModel::fromJson(data.toObject().toVariantMap(), &error);
    if (root) {
        // A tree can parse and still hold a question without answers; resetting root sends it down
        // the same logging path as a parse error.
        if (const auto empty = root->firstWithoutAnswers()) {
            error = QStringLiteral("category %1 has no answers").arg(*empty);
            root.reset();
        }
    }
    if (!root) LogUtils::e(QStringLiteral("问卷分类解析失败 ") + error);
    return root;
}

void UserPortraitApis::getPortraitCategory(QObject* context, Completion<std::optional<PortraitCategoryModel>> done) {
    DioManager::getInstance().executeGet(QStringLiteral("/v1/portrait_category"), {}, context,
                                         [done](const QJsonValue& data) {
                                             if (done) done(readCategory(data));
                                         });
}

void UserPortraitApis::savePortraitCategory(const QJsonArray& answers, QObject* context, Completion<QJsonValue> done) {
    DioManager::getInstance().execute(QStringLiteral("/v1/user/portrait"), QJsonObject{{QStringLiteral("potraits"), answers}},
                                      context, std::move(done));
}

void UserPortraitApis::ignorePortraitDialog(QObject* context, Completion<QJsonValue> done) {
    // No fail callback is passed, so the caller learns of a failure from a null result.
    DioManager::getInstance().executePut(QStringLiteral("/v1/user/portrait/ignore"), {}, context, std::move(done));
}
