#pragma once

#include "dev_http.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class DevServer;

// The object store of the development server, as the client meets it:
//  - "/v1/getUploadToken" on the API issues a signed upload policy per file;
//  - its own listener takes the signed form ("OSSAccessKeyId", "callback",
//    "key", "policy", "signature", then "file", in that order), checks the
//    signature, the policy's expiry and key, and answers with the stored
//    object's "url" and "path";
//  - "/v1/file/get-sts-token" on the API hands out credentials sealed to the
//    client's public key (RSA-OAEP SHA-256 around an AES-GCM key);
//  - "/cdn/<stamp>/<md5>/<object>" serves an object to a link signed with
//    the credentials' sign key, until the stamp's minute has passed.
// Every request the store's listener receives is journalled (channel "oss")
// with whether it carried a sign-in token.
class DevObjectStore : public QObject {
    Q_OBJECT
public:
    explicit DevObjectStore(DevServer& server, QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    QString baseUrl() const { return m_listener.baseUrl(); }
    QString cdnBase() const { return baseUrl() + QStringLiteral("/cdn"); }

    // The client's public key (PEM). Without one, credentials are refused.
    void setClientPublicKey(const QByteArray& pem) { m_publicKey = pem; }
    bool loadClientPublicKey(const QString& file);

    // Lifetimes, in milliseconds of the installed clock.
    void setPolicyLifetimeMs(qint64 ms) { m_policyLifetimeMs = ms; }
    void setCredentialsLifetimeMs(qint64 ms) { m_credentialsLifetimeMs = ms; }
    // The next n form uploads are answered with status 500.
    void failNextUploads(int n) { m_failUploads = n; }
    // The nth upload-token request from now (1: the next) fails with code 500.
    void failTokenRequest(int nth) { m_failTokenAt = m_tokenRequests + nth; }
    void putObject(const QString& key, const QByteArray& bytes);

    int credentialsRequests() const { return m_credentialsRequests; }
    int uploadTokensIssued() const { return m_tokensIssued; }
    bool hasObject(const QString& key) const;
    QByteArray object(const QString& key) const;
    int objectCount() const;
    // Requests to the store's listener that carried a "token" header.
    int requestsWithToken() const { return m_requestsWithToken; }
    int requests() const { return m_requests; }

private:
    DevHttpResponse uploadToken(const QString& userId, const DevHttpRequest& req);
    DevHttpResponse credentials(const QString& userId);
    void onRequest(const DevHttpRequest& req, const DevHttpResponder& responder);
    DevHttpResponse formUpload(const DevHttpRequest& req);
    DevHttpResponse cdnDownload(const DevHttpRequest& req) const;
    DevHttpResponse objectDownload(const DevHttpRequest& req) const;
    DevHttpResponse processed(const DevHttpRequest& req, const QString& key) const;
    static QByteArray videoFrame(const QString& key);
    QByteArray sign(const QByteArray& policy) const;

    DevServer& m_server;
    DevHttpListener m_listener;
    QByteArray m_publicKey;
    const QString m_accessKeyId;
    const QByteArray m_accessSecret;
    const QString m_signKey;
    qint64 m_policyLifetimeMs = 15 * 60 * 1000;
    qint64 m_credentialsLifetimeMs = 60 * 60 * 1000;
    int m_failUploads = 0;
    int m_tokenRequests = 0;
    int m_failTokenAt = 0;
    int m_credentialsRequests = 0;
    int m_tokensIssued = 0;
    int m_requestsWithToken = 0;
    int m_requests = 0;
};
