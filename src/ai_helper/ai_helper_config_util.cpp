/*
 * Keeps one AI model description in three places: the server, the app storage and m_config. Reads
 * go through aiConfig, which fills m_config on first use, and changes go through setAiConfig,
 * which updates memory and storage together. A refresh is a chain: the description is fetched
 * first, then the preset questions, whose path needs the llmId of that description.
 */
#include "ai_helper/ai_helper_config_util.h"

#include "http/dio_manager.h"
#include "utils/app_storage_util.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"

#include <QJsonArray>

namespace {
// Request options with an empty failure handler and no loading indicator, shared by both requests.
HttpOptions silent() {
    HttpOptions options;
    options.fail = [](std::optional<int>, const QString&) {};
    options.withLoading = false;
    return options;
}

// The description in a reply: an object, or the first element of a list.
std::optional<QJsonObject> configObjectOf(const QJsonValue& data) {
    if (data.isObject()) return data.toObject();
    if (data.isArray() && !data.toArray().isEmpty() && data.toArray().first().isObject())
        return data.toArray().first().toObject();
    return std::nullopt;
}
}  // namespace

AiHelperConfigUtil& AiHelperConfigUtil::instance() {
    static AiHelperConfigUtil util;
    return util;
}

const AiModelConfig& AiHelperConfigUtil::aiConfig() {
    if (!m_config) {
        const QJsonValue stored = AppStorageUtil::get(kStorageKey);
        QString error;
        // Older stores kept it as JSON text.
        const QVariantMap map = stored.isObject()   ? stored.toObject().toVariantMap()
                                : stored.isString() ? LenientJson::mapOf(stored.toString(), &error)
                                                    : QVariantMap();
        // An empty result is cached too, so the store is read once until forgetCache is called.
        m_config = AiModelConfig::fromJson(map);
    }
    return *m_config;
}

void AiHelperConfigUtil::setAiConfig(const AiModelConfig& config) {
    // Memory is set before storage, so a failed write still leaves the new description in use
    // until the cache is forgotten.
    m_config = config;
    if (!AppStorageUtil::put(kStorageKey, config.toJson())) LogUtils::e(QStringLiteral("AI 配置存储失败"));
}

void AiHelperConfigUtil::getAiConfig(std::function<void()> done) {
    DioManager::getInstance().executeGet(
        kHandlerPath, {}, this,
        [this, done](const QJsonValue& data) {
            if (const auto object = configObjectOf(data)) setAiConfig(AiModelConfig::fromJson(object->toVariantMap()));
            getAiHintConfig({}, done);
        },
        silent());
}

void AiHelperConfigUtil::getAiHintConfig(std::function<void(const QList<AiHintConfig>&)> onLoaded,
                                         std::function<void()> done) {
    const QString path = kPromptWordsPath + QLatin1Char('/') + QString::number(aiConfig().llmId.value_or(0));
    DioManager::getInstance().executeGet(
        path, {}, this,
        [this, onLoaded, done](const QJsonValue& data) {
            if (data.isArray()) {
                QList<AiHintConfig> hints;
                for (const QJsonValue& v : data.toArray())
                    if (v.isObject()) hints << AiHintConfig::fromJson(v.toObject().toVariantMap());
                // The description is read again when the reply arrives, not when the request was
                // sent, so one set in between keeps its other fields. An empty list also gets here
                // and clears the cached questions.
                AiModelConfig config = aiConfig();
                config.aiHintList = hints;
                setAiConfig(config);
                if (!hints.isEmpty() && onLoaded) onLoaded(hints);
            }
            if (done) done();
        },
        silent());
}

// This destroys the object that aiConfig returned by reference, so such a reference must not be
// kept across this call.
void AiHelperConfigUtil::forgetCache() { m_config.reset(); }
