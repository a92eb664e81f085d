/*
 * Gathers what the WebSocket channel needs (device id, run environment's address, stored token)
 * and hands it to SocketManagerUtil, which does the socket work. The two replaceable sources feed
 * getDeviceId() only while no id is stored, so a replacement must be set before the first start.
 * Exceptions derived from std::exception that starting or reconnecting throws are logged here and
 * do not reach the caller.
 */
#include "socket/socket_servers.h"

#include "config/global.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "socket/socket_manager_util.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/device_id.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/ulid.h"

#include <QNetworkInterface>
#include <exception>

namespace {
// An id is found again only under this exact spelling; with another key, getDeviceId() would
// derive and store a new one.
const QString kDeviceKey = QStringLiteral("WEBSCOKET_ID");

// Given a loopback, then an adapter with 00:00:00:00:00:00, then one with 02:00:00:00:00:01, the
// last address is returned. An empty result sends getDeviceId() to its ULID fallback.
QString firstHardwareAddress() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        const QString mac = i.hardwareAddress();
        if (!mac.isEmpty() && mac != QLatin1String("00:00:00:00:00:00")) return mac;
    }
    return QString();
}

QString storedNameSpace() { return UserInfoManager::getNameSpace(); }

std::function<QString()>& hardwareSource() {
    static std::function<QString()> f = firstHardwareAddress;
    return f;
}
std::function<QString()>& nameSpaceSource() {
    static std::function<QString()> f = storedNameSpace;
    return f;
}

QString storedToken() { return AppStorageUtil::getString(QStringLiteral("authToken"), QString()); }
}  // namespace

void SocketServers::setHardwareAddressSource(std::function<QString()> source) {
    // An empty function restores the default, so the source can always be called.
    hardwareSource() = source ? std::move(source) : firstHardwareAddress;
}

void SocketServers::setNameSpaceSource(std::function<QString()> source) {
    nameSpaceSource() = source ? std::move(source) : storedNameSpace;
}

QString SocketServers::getDeviceId() {
    QString id = AppStorageUtil::getString(kDeviceKey, QString());
    if (id.isEmpty()) {
        try {
            id = hardwareSource()();
        } catch (const std::exception& ex) {
            LogUtils::e(QStringLiteral("windows 获取mac地址失败 ") + QString::fromUtf8(ex.what()));
        }
        if (id.isEmpty()) {
            LogUtils::e(QStringLiteral("windows 获取mac地址失败 no hardware address"));
            id = Ulid::generate() + nameSpaceSource()();
        }
        // The device id identifies the machine: it is stored, never logged.
        LogUtils::d(QStringLiteral("获取的mac地址是===> (stored)"));
        AppStorageUtil::put(kDeviceKey, id);
    }
    // Runs for a stored id too, since DeviceId must be set in every process.
    DeviceId::set(id);
    return id;
}

void SocketServers::initScoket() {
    try {
        // storedToken is passed as a function, so the token is read when called, not now.
        SocketManagerUtil::instance().init(getDeviceId(), AppSettings::wsUrl(Global::runEnv), storedToken);
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("socket start failed: ") + QString::fromUtf8(ex.what()));
    }
    // Outside the try, so a failed start still leaves network changes announced.
    ConnectivityManager::getInstance().setChangeCallback(
        [](bool online) { EventBus::instance().emit(QStringLiteral("netRecover"), online); });
}

void SocketServers::connectScoket() { connectScoket(SocketManagerUtil::instance()); }

void SocketServers::connectScoket(SocketManagerUtil& channel) {
    try {
        // Must come first: connect() on a connected channel just returns "success" and would keep
        // the old connection.
        channel.closeSocket();
        channel.connect(AppSettings::wsUrl(Global::runEnv), storedToken());
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("socket reconnect failed: ") + QString::fromUtf8(ex.what()));
    }
}

void SocketServers::closeSocket() { SocketManagerUtil::instance().closeSocket(); }
