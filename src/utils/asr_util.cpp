/*
 * Hands out the shared recognizer from the registry, creating it on first use; this base class's
 * start() logs an error and answers with no transcript.
 */
#include "utils/asr_util.h"

#include "utils/log_utils.h"
#include "utils/service_registry.h"

AsrUtil& AsrUtil::instance() {
    if (AsrUtil* registered = ServiceRegistry::find<AsrUtil>()) return *registered;
    return *ServiceRegistry::put<AsrUtil>(std::make_unique<AsrUtil>());
}

void AsrUtil::start(const QString& fileId, const QString&, AsrType, std::optional<qint64>, QObject* context,
                    Completion<std::optional<QString>> done) {
    LogUtils::e(QStringLiteral("语音转文字不可用 =======> ") + fileId);
    auto call = guarded<std::optional<QString>>(context, std::move(done));
    // Posted, not called directly, so `done` cannot run before start() has returned.
    postToLoop(context, [call] { call(std::nullopt); });
}
