#pragma once

#include "ai_helper/ai_sync_models.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The AI model's description and its preset questions: loaded from the
// server, cached in memory and kept under the storage key "ai_helper_config".
class AiHelperConfigUtil : public QObject {
public:
    static AiHelperConfigUtil& instance();

    static inline const QString kStorageKey = QStringLiteral("ai_helper_config");
    static inline const QString kHandlerPath = QStringLiteral("/v1/llm/handler");
    static inline const QString kPromptWordsPath = QStringLiteral("/v1/llm/prompt_words");

    // The cached description; the first read takes it from the store (an
    // empty one when nothing usable is stored).
    const AiModelConfig& aiConfig();
    // Caches the description and stores its JSON form.
    void setAiConfig(const AiModelConfig& config);
    // Loads the description from "/v1/llm/handler" (an object, or a list
    // whose first element is one; anything else keeps the cached one), then
    // the preset questions whatever came back. Failures are silent.
    void getAiConfig(std::function<void()> done = {});
    // Loads the preset questions of the model ("/v1/llm/prompt_words/<llm_id>",
    // 0 without an id). A list replaces the cached questions; a non-empty one
    // is handed to onLoaded.
    void getAiHintConfig(std::function<void(const QList<AiHintConfig>&)> onLoaded = {},
                         std::function<void()> done = {});

    // Forgets the cached description (tests; another user's store).
    void forgetCache();

private:
    AiHelperConfigUtil() = default;
    std::optional<AiModelConfig> m_config;
};
