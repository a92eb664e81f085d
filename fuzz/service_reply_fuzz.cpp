// A JSON reply of the service. The first byte says which; the rest is the
// reply body, read through the HTTP layer's envelope check (and its
// update notice on code 403); its "data" (an object, or the JSON text of
// one) goes to the reader of that reply:
//   0  user information: read, stored as the cached user, read back
//   1  the version check: read and compared with the running version
//   2  pieces of a streamed AI answer (a list, or one piece) applied to an
//      answer in progress
//   3  a link-extraction result applied to the stored note "n1"
#include "support/fuzz_env.h"

#include "ai_helper/ai_msg_model.h"
#include "ai_helper/ai_stream_models.h"
#include "beans/user_info.h"
#include "beans/version_models.h"
#include "config/user_info_manager.h"
#include "extraction/get_video_voice_helper.h"
#include "extraction/parse_task.h"
#include "http/api_interceptor.h"
#include "utils/observable.h"
#include "utils/utils_version.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

GetVideoVoiceHelper* g_extraction = nullptr;

QJsonValue dataOf(const QJsonObject& reply) {
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isString()) return data;
    const QJsonDocument inner = QJsonDocument::fromJson(data.toString().toUtf8());
    return inner.isArray() ? QJsonValue(inner.array()) : QJsonValue(inner.object());
}

void userInfo(const QJsonObject& data) {
    QString error;
    const std::optional<UserInfo> user = UserInfo::fromJson(data, &error);
    if (!user) return;
    const std::optional<UserInfo> again = UserInfo::fromJson(user->toJson(), &error);
    fuzz::require(again && again->toJson() == user->toJson(), "a user read from its own form reads the same");
    UserInfoManager::saveUserInfo(*user);
    UserInfoManager::forgetCache();
    UserInfoManager::getUserInfo();
    fuzz::signIn();
}

void version(const QJsonObject& data) {
    const QVariantMap map = data.toVariantMap();
    APPVersionSocketModel::fromJson(map).toJson();
    QString error;
    const std::optional<SysVersion> v = SysVersion::fromJson(map, &error);
    if (!v) return;
    Utils::tryCheckForUpdate(QStringLiteral("1.0.0"), v->latestVersion);
    Utils::tryCheckForUpdate(v->validVersion, v->latestVersion);
    Utils::versionWithoutBuild(v->latestVersion);
    Utils::splitChangeBlog(v->changeBlog);
}

void aiPieces(const QJsonValue& data) {
    AiMsgModel answer = AiMsgModel::sendMsg(QStringLiteral("d1"), QStringLiteral("问题"));
    answer.liveText = std::make_shared<Observable<QString>>(QString());
    const QJsonArray pieces = data.isArray() ? data.toArray() : QJsonArray{data};
    for (const QJsonValue& piece : pieces) {
        const SyncAiChatStreamModel model = SyncAiChatStreamModel::fromJson(piece.toObject().toVariantMap());
        model.toJson();
        answer.syncChatStream(model);
        if (model.isLast()) break;
    }
}

void extraction(const QJsonObject& data) {
    fuzz::resetDatabase();
    QString error;
    ParseTaskResult::fromJson(data.toVariantMap(), &error);
    g_extraction->syncParse(data, 1'700'000'000);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::core);
    fuzz::openDatabase();
    g_extraction = new GetVideoVoiceHelper([](const SendRequestModel&, QObject*, SocketManagerUtil::Callback) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::optional<QJsonObject> reply = ApiInterceptor::onResponse(fuzz::bytes(data + 1, size - 1));
    if (!reply) return 0;
    const QJsonValue body = dataOf(*reply);
    switch (data[0] % 4) {
        case 0: userInfo(body.toObject()); break;
        case 1: version(body.toObject()); break;
        case 2: aiPieces(body); break;
        case 3: extraction(body.toObject()); break;
    }
    fuzz::drainEvents();
    return 0;
}
