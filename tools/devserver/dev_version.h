#pragma once

#include "dev_http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

class DevServer;

// The version check and the installer download of the development server.
//
// "/v1/sys/version" (no sign-in needed, the sign-in window asks it first)
// answers the offer: latest_version, valid_version, change_blog,
// download_url, is_valid and date; by default version 1.0.0 with the
// installer of this add-on's download host. PUT
// "/v1/user/cancel_client_upgrade" {"version"} is noted (cancelledVersions).
//
// The download host is a listener of its own on loopback, apart from the
// API, as a real download host is: GET /updata/Parvok.exe and
// /updata/Parvok.exe.sig serve the installer and its detached signature as
// set (tests make both at test time). Every request is journalled under the
// channel "download". Faults: truncate (a 206 whose range claims the whole
// file but carries half), tamper (one byte of the file changed), unsigned
// (no signature: 404) and missing (the installer answers 404).
//
// Control routes: POST /__control/version-offer {latest_version,
// valid_version, change_blog, download_url} (each when given),
// POST /__control/installer {data, signature} (Base64) and
// POST /__control/installer-fault {mode: none|truncate|tamper|unsigned|missing}.
class DevVersion : public QObject {
    Q_OBJECT
public:
    enum class Fault { none, truncate, tamper, unsignedFile, missing };

    explicit DevVersion(DevServer& server, QObject* parent = nullptr);

    bool isListening() const;
    QString downloadBase() const { return m_download.baseUrl(); }
    QString installerUrl() const;

    void setOffer(const QJsonObject& fields);
    QJsonObject offer() const { return m_offer; }
    void setInstaller(const QByteArray& bytes, const QByteArray& signature);
    void setFault(Fault fault) { m_fault = fault; }
    QStringList cancelledVersions() const { return m_cancelled; }

private:
    void installRoutes();
    void installControlRoutes();
    DevHttpResponse serve(const DevHttpRequest& req) const;
    DevHttpResponse installerReply(const DevHttpRequest& req) const;

    DevServer& m_server;
    DevHttpListener m_download;
    QJsonObject m_offer;
    QByteArray m_installer;
    QByteArray m_signature;
    Fault m_fault = Fault::none;
    QStringList m_cancelled;
};
