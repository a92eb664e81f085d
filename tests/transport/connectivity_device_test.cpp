/*
 * Drives the connectivity manager with a fake platform source and checks that its own flag, the
 * global network flag, the change callback and the event bus follow the reports. A test calls
 * start to install a FakeSource and begin listening, then feeds changes through the captured
 * report function or straight to update. Another test covers how the device id is chosen, stored
 * and reused. The manager and the flags are shared by the whole process, so the fixture resets
 * them around a test.
 */
#include "config/global.h"
#include "connectivity/connectivity_manager.h"
#include "socket/socket_servers.h"
#include "transport_fixture.h"
#include "utils/app_storage_util.h"
#include "utils/device_id.h"
#include "utils/event_bus.h"
#include "utils/ulid.h"

#include <stdexcept>

namespace {

// A source that reports what the test says.
class FakeSource : public ConnectivitySource {
public:
    explicit FakeSource(QStringList initial, bool fails = false) : m_initial(std::move(initial)), m_fails(fails) {}
    QStringList check() override {
        if (m_fails) throw std::runtime_error("platform error");
        return m_initial;
    }
    // The manager owns the source, so the test keeps no handle to it; the callback is passed out
    // through s_report, which SetUp must have set before this runs.
    void listen(std::function<void(const QStringList&)> onChange) override { *s_report = std::move(onChange); }
    static inline std::function<void(const QStringList&)>* s_report = nullptr;

private:
    QStringList m_initial;
    bool m_fails;
};

class ConnectivityTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        FakeSource::s_report = &report;
        Global::isNetWorkConnect.set(true);
    }
    void TearDown() override {
        // The manager outlives the fixture, so the fake must not stay installed for the next test.
        ConnectivityManager::getInstance().setSource(nullptr);
        FakeSource::s_report = nullptr;
        Global::isNetWorkConnect.set(true);
        DeviceId::set(QString());
        DataRootTest::TearDown();
    }
    ConnectivityManager& start(QStringList initial, bool fails = false) {
        auto& m = ConnectivityManager::getInstance();
        m.setSource(std::make_unique<FakeSource>(std::move(initial), fails));
        m.initListen();
        return m;
    }
    std::function<void(const QStringList&)> report;
};

TEST_F(ConnectivityTest, ReportsSetTheFlagsAndReachTheCallback) {
    auto& m = start({"wifi"});
    EXPECT_TRUE(m.isConnect());
    std::vector<bool> told;
    m.setChangeCallback([&](bool online) { told.push_back(online); });

    struct Case { QStringList kinds; bool isConnect; bool global; };
    const std::vector<Case> cases{
        {{"wifi", "none"}, false, false},  // any "none" counts as offline
        {{}, false, false},                // an empty report keeps the flags
        {{"ethernet"}, true, true},
        {{}, true, true},
        {{"none"}, false, false},
    };
    for (const Case& c : cases) {
        m.update(c.kinds);
        EXPECT_EQ(m.isConnect(), c.isConnect) << c.kinds.join(",").toStdString();
        EXPECT_EQ(Global::isNetWorkConnect.value(), c.global);
        EXPECT_EQ(m.lastReport(), c.kinds);
    }
    // Five reports give five calls: the two empty reports repeat the kept flag, false the first
    // time and true the second, so the callback hears reports and not only changes.
    EXPECT_EQ(told, (std::vector<bool>{false, false, true, true, false}));
}

TEST_F(ConnectivityTest, TheInitialCheckAndAPlatformError) {
    auto& offline = start({"none"});
    EXPECT_FALSE(offline.isConnect());
    EXPECT_FALSE(Global::isNetWorkConnect.value());
    // Calling an empty std::function would throw, so the test stops here if initListen never
    // reached listen.
    ASSERT_TRUE(bool(report));
    report({"mobile"});
    EXPECT_TRUE(offline.isConnect());

    Global::isNetWorkConnect.set(true);
    // This is the same manager object as offline, now with a source whose check throws before it
    // can return the wifi list.
    auto& broken = start({"wifi"}, true);
    // A platform that cannot tell counts as online, or nothing would ever sync.
    EXPECT_TRUE(broken.isConnect());
    EXPECT_TRUE(Global::isNetWorkConnect.value());
}

TEST_F(ConnectivityTest, EveryChangeAnnouncesNetRecoverOnceTheChannelStarts) {
    auto& m = start({"wifi"});
    QObject owner;
    std::vector<bool> heard;
    EventBus::instance().on("netRecover", &owner, [&](const QVariant& v) { heard.push_back(v.toBool()); });
    AppStorageUtil::put("WEBSCOKET_ID", "dev-1");
    SocketServers::initScoket();  // no token stored: nothing opens
    m.update({"none"});
    m.update({"wifi"});
    // The wifi check inside start ran before the listener was attached, so only the two updates
    // are heard.
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(ConnectivityTest, TheDeviceIdIsStoredOnceAndReused) {
    SocketServers::setHardwareAddressSource([] { return QString(); });
    SocketServers::setNameSpaceSource([] { return QStringLiteral("ns7"); });
    // With no hardware address the id begins with a 26-character ULID and ends with the name
    // space.
    const QString made = SocketServers::getDeviceId();
    EXPECT_TRUE(made.endsWith("ns7"));
    EXPECT_TRUE(Ulid::isValid(made.left(26)));
    EXPECT_EQ(AppStorageUtil::getString("WEBSCOKET_ID"), made);
    EXPECT_EQ(DeviceId::current(), made);

    SocketServers::setHardwareAddressSource([] { return QStringLiteral("AA:BB:CC:DD:EE:FF"); });
    EXPECT_EQ(SocketServers::getDeviceId(), made);  // stored: kept
    // Only once the stored id is gone does the hardware address count, and it is then used as it
    // is, without the name space.
    AppStorageUtil::remove("WEBSCOKET_ID");
    EXPECT_EQ(SocketServers::getDeviceId(), "AA:BB:CC:DD:EE:FF");
    SocketServers::setHardwareAddressSource({});
    SocketServers::setNameSpaceSource({});
}

}  // namespace
