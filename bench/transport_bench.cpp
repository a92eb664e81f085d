// A request and its reply through SocketManagerUtil against the same
// exchange over a bare QWebSocket, both with the in-process development
// server on loopback. Target: the managed round trip within 1.5 times the
// bare one.
#include "app/global_action.h"
#include "bench_support.h"
#include "config/global.h"
#include "dev_server.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"

#include <QCoreApplication>
#include <QWebSocket>
#include <benchmark/benchmark.h>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "transport_bench";
    static char* argv[] = {name, nullptr};
    // As in a release build, the log writes nothing.
    qputenv("QT_LOGGING_RULES", "parvok.debug=false;parvok.info=false");
    static QCoreApplication instance(argc, argv);
    // As at start-up: the channel's handshake carries the app version, and
    // the server ends a channel whose handshake has an empty one.
    static const bool deviceInfo = (GlobalAction::getDeviceInfo(), true);
    (void)deviceInfo;
    return instance;
}

DevServer& server() {
    app();
    static DevServer* s = [] {
        auto* d = new DevServer();
        d->start();
        d->seedUser({"bench-user", "", "ns", "bench", "", 0}, "bench-token");
        return d;
    }();
    return *s;
}

const QString kRequest = QStringLiteral(R"({"unique_id":"01HZX0000000000000000000000","content":"一条笔记"})");

void BM_SocketManagerUtilRoundTrip(benchmark::State& state) {
    DevServer& s = server();
    bench::EventWait wait;
    SocketManagerUtil util;
    util.init("bench-device", s.wsUrl(), [] { return QStringLiteral("bench-token"); });
    if (!wait.until([&] { return util.isChannelOpen(); })) {
        state.SkipWithError("the channel did not open");
        return;
    }
    util.heartbeat(false);  // the first ping reply makes the channel connected
    if (!wait.until([&] { return util.status() == SocketStatus::socketStatusConnected; })) {
        state.SkipWithError("the channel did not connect");
        return;
    }
    for (auto _ : state) {
        bool done = false;
        util.sendMessage(ScoketHepper::getSendRequestModel("bench", "b", kRequest), nullptr,
                         [&done](const SendResponseModel&) { done = true; });
        if (!wait.until([&] { return done; })) {
            state.SkipWithError("a request got no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketManagerUtilRoundTrip)->UseRealTime();

void BM_BareWebSocketRoundTrip(benchmark::State& state) {
    DevServer& s = server();
    bench::EventWait wait;
    QWebSocket socket;
    // The handshake headers the server asks of every client.
    QNetworkRequest request{QUrl(s.wsUrl())};
    request.setRawHeader("token", "bench-token");
    request.setRawHeader("Source", "windows");
    request.setRawHeader("Device-Id", "bench-device");
    request.setRawHeader("Version", Global::appVersion.toUtf8());
    bool open = false, got = false;
    QObject::connect(&socket, &QWebSocket::connected, [&] { open = true; });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString&) { got = true; });
    socket.open(request);
    if (!wait.until([&] { return open; })) {
        state.SkipWithError("the socket did not open");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        got = false;
        const SendRequestModel model(QStringLiteral("b_%1").arg(++n), "bench", kRequest);
        socket.sendTextMessage(QString::fromUtf8(model.toJson()));
        if (!wait.until([&] { return got; })) {
            state.SkipWithError("a request got no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWebSocketRoundTrip)->UseRealTime();

}  // namespace
