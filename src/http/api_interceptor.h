#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// Runs before every request of the shared client and looks at every
// successful text reply before the caller does.
class ApiInterceptor {
public:
    // Sets the common headers, but only on requests to the API host or the
    // object-storage credentials host: a token never travels to a third
    // party (object-store posts, download links). False, with a log line,
    // for one of those hosts over plain http that is not this machine: the
    // request must not go (TokenTransport).
    static bool onRequest(QNetworkRequest& request);
    // The headers, in the order they are sent.
    static QList<QPair<QByteArray, QByteArray>> commonHeaders();
    static bool isApiHost(const QUrl& url);

    // A text reply must hold a JSON object: the decoded object, or nullopt
    // (the request then ends as an unclassified failure). A version notice
    // (code 403 with data) is announced as "httpUpdateVersion" on the way.
    static std::optional<QJsonObject> onResponse(const QByteArray& text);
};
