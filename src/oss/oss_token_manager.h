#pragma once

#include "oss/sts_model.h"
#include "utils/async.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Turns object paths into signed CDN links. The signing key comes with
// short-lived credentials, fetched on first need and again when they are
// within two minutes of their expiry; callers that need them at the same time
// share one request.
class OssTokenManager : public QObject {
    Q_OBJECT
public:
    static OssTokenManager& instance();

    // A signed link to the object, valid for one day; nullopt when no
    // credentials can be had.
    void getOssUrl(const QString& objectPath, const QString& processStr, QObject* context,
                   Completion<std::optional<QString>> done);

    static std::optional<StsModel> decryptStsModel(const EncryptedStsModel& encrypted);
    static QString getStsTokenApiHost();

    const std::optional<StsModel>& credentials() const { return m_sts; }
    // Forgets the credentials and any request for them still out (sign-out,
    // token expiry, tests): its reply is dropped, and its waiters get none.
    void reset();

private:
    OssTokenManager() = default;
    void fetchCredentials(std::function<void()> then);
    void finishFetch();

    std::optional<StsModel> m_sts;
    bool m_fetching = false;
    quint64 m_generation = 0;  // one per session; a reply of an older one is dropped
    QList<std::function<void()>> m_waiters;
};
