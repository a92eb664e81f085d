#include "oss/oss_token_manager.h"

#include "config/global.h"
#include "http/dio_manager.h"
#include "oss/oss_credentials.h"
#include "oss/oss_signed_url.h"
#include "utils/app_settings.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QJsonDocument>
#include <QNetworkRequest>

OssTokenManager& OssTokenManager::instance() {
    static OssTokenManager* manager = new OssTokenManager();
    return *manager;
}

void OssTokenManager::reset() {
    m_sts.reset();
    // A request still out belongs to the session that ends: its reply is
    // dropped, and whoever waited for it is answered "none" on the next turn.
    ++m_generation;
    m_fetching = false;
    const auto waiters = std::exchange(m_waiters, {});
    if (!waiters.isEmpty())
        postToLoop(this, [waiters] {
            for (const auto& w : waiters) w();
        });
}

QString OssTokenManager::getStsTokenApiHost() { return AppSettings::ossTokenHost(Global::runEnv); }

std::optional<StsModel> OssTokenManager::decryptStsModel(const EncryptedStsModel& encrypted) {
    return OssCredentials::openWithConfiguredKey(encrypted);
}

void OssTokenManager::getOssUrl(const QString& objectPath, const QString& processStr, QObject* context,
                                Completion<std::optional<QString>> done) {
    const quint64 generation = m_generation;
    auto sign = guarded<>(context, [this, objectPath, processStr, done, generation] {
        // Credentials that could not be renewed still sign: a link's validity
        // rests on the signing key and its own stamp, not on their expiry.
        // A request of an ended session is never signed with the next one's.
        if (!m_sts || generation != m_generation) {
            done(std::nullopt);
            return;
        }
        done(OssSignedUrl::build(*m_sts, objectPath, processStr, Clock::instance().nowMs()));
    });
    if (m_sts && !m_sts->isExpired()) {
        sign();
        return;
    }
    fetchCredentials(sign);
}

void OssTokenManager::fetchCredentials(std::function<void()> then) {
    m_waiters.append(std::move(then));
    if (m_fetching) return;
    m_fetching = true;

    DioManager& dio = DioManager::getInstance();
    DioManager::RawRequest request;
    request.request = QNetworkRequest(DioManager::resolve(getStsTokenApiHost() + QStringLiteral("/v1/file/get-sts-token")));
    request.verb = "GET";
    request.connectMs = dio.timeouts().connectMs;
    request.receiveMs = dio.timeouts().receiveMs;
    const quint64 generation = m_generation;
    dio.send(std::move(request), this, [this, generation](const DioManager::RawReply& reply) {
        if (generation != m_generation) return;  // asked for by an ended session
        if (reply.error || reply.status != 200) {
            LogUtils::e(QStringLiteral("获取oss凭证失败 =======> ") + QString::number(reply.status));
        } else {
            const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
            const QJsonValue data = body.value(QLatin1String("data"));
            // Only a readable reply replaces the credentials; the envelope's code plays no part.
            if (data.isObject()) {
                const auto encrypted = EncryptedStsModel::fromJson(data.toObject());
                m_sts = encrypted ? decryptStsModel(*encrypted) : std::nullopt;
            }
        }
        finishFetch();
    });
}

void OssTokenManager::finishFetch() {
    m_fetching = false;
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto& w : waiters) w();
}
