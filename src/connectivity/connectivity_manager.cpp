#include "connectivity/connectivity_manager.h"

#include "config/global.h"
#include "utils/log_utils.h"

#include <QNetworkInformation>
#include <cstdio>
#include <stdexcept>

namespace {
const QString kNone = QStringLiteral("none");

// The platform's network-change notification.
class PlatformSource : public ConnectivitySource {
public:
    QStringList check() override {
        if (!info()) throw std::runtime_error("no network information backend");
        return kinds();
    }
    void listen(std::function<void(const QStringList&)> onChange) override {
        if (!info()) throw std::runtime_error("no network information backend");
        const auto report = [onChange] { onChange(kinds()); };
        QObject::connect(info(), &QNetworkInformation::reachabilityChanged, info(), report);
        QObject::connect(info(), &QNetworkInformation::transportMediumChanged, info(), report);
    }

private:
    static QNetworkInformation* info() {
        if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
        return QNetworkInformation::instance();
    }
    static QStringList kinds() {
        QNetworkInformation* i = info();
        if (i->reachability() == QNetworkInformation::Reachability::Disconnected) return {kNone};
        // "Unknown" reachability (a backend that cannot tell) counts as online:
        // the requests themselves then show whether the network works.
        switch (i->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
        case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
        default: return {QStringLiteral("other")};
        }
    }
};
}  // namespace

ConnectivityManager& ConnectivityManager::getInstance() {
    static ConnectivityManager manager;
    return manager;
}

ConnectivityManager::ConnectivityManager() : m_source(std::make_unique<PlatformSource>()) {}

void ConnectivityManager::setSource(std::unique_ptr<ConnectivitySource> source) {
    m_source = source ? std::move(source) : std::make_unique<PlatformSource>();
    m_last = {kNone};
    m_isConnect = false;
    m_onChange = nullptr;
}

void ConnectivityManager::initListen() {
    bool checked = false;
    try {
        const bool offline = m_source->check().contains(kNone);
        checked = true;
        if (offline) {
            m_isConnect = false;
            Global::isNetWorkConnect.set(false);
        } else {
            m_isConnect = true;
        }
        m_source->listen([this](const QStringList& kinds) { update(kinds); });
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n连接网络出现了异常\n", ex.what());
        // A platform that cannot tell (no network-information service, as on
        // many Linux machines) would otherwise keep the client offline for
        // good, since no change report ever follows. Like an unknown
        // reachability it counts as online; the requests show the truth.
        if (!checked) m_isConnect = true;
    }
}

void ConnectivityManager::update(const QStringList& kinds) {
    m_last = kinds;
    if (!kinds.isEmpty()) {
        m_isConnect = !kinds.contains(kNone);
        Global::isNetWorkConnect.set(m_isConnect);
    }
    if (m_onChange) m_onChange(m_isConnect);
    LogUtils::e(QStringLiteral("当前网络是: ") + kinds.join(QStringLiteral(", ")));
}
