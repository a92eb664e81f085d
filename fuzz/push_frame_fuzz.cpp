// A text frame of the WebSocket channel, as the server would send it, read
// by the channel client and handed to the push handlers: the database writes
// of every push kind, the pushes' announcements and a link-extraction result
// going through the extraction helper.
#include "support/fuzz_env.h"

#include "extraction/get_video_voice_helper.h"
#include "socket/socket_manager_util.h"
#include "web_socket_data/push_relay.h"
#include "web_socket_data/web_socket_data.h"

#include <memory>

namespace {

struct Pushes {
    SocketManagerUtil channel;
    // The helper sends its follow-up requests nowhere; each waits for a
    // reply that does not come, as offline.
    GetVideoVoiceHelper extraction{[](const SendRequestModel&, QObject*, SocketManagerUtil::Callback) {}, nullptr};
    WebSocketData handlers;
    int announced = 0;

    Pushes() {
        handlers.setSyncParse([this](const QJsonObject& result, qint64 time, QObject* context,
                                     Completion<std::optional<ContentBean>> done) {
            extraction.syncParse(result, time, context, std::move(done));
        });
        handlers.initializeSocketListener(channel);
        QObject::connect(&handlers, &WebSocketData::dataStream, [this](const SocketListenData&) { ++announced; });
    }
};

Pushes* g_pushes = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::core);
    fuzz::openDatabase();
    g_pushes = new Pushes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::resetDatabase();
    // A frame may hold several pushes' worth of work; the queue runs them in turn.
    g_pushes->channel.onData(QString::fromUtf8(fuzz::bytes(data, size)));
    fuzz::drainEvents();
    // A 401 frame drops every listener; the next input starts with them again.
    if (!g_pushes->channel.hasListener(QStringLiteral("sync_insert_block")))
        g_pushes->handlers.initializeSocketListener(g_pushes->channel);
    PushRelay::clear();
    return 0;
}
