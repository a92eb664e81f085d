#pragma once

#include "outbound_fixture.h"

#include "beans/content_bean.h"
#include "db/sqlite_db.h"
#include "dev_asr.h"
#include "pages/content/widget/sound_record/sound_record_controller.h"
#include "platform/audio_recorder.h"
#include "platform/wav_writer.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "voice/asr_util.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace test {

// A recorder with no microphone: the test feeds it silence by the second,
// and it writes a real WAV file through WavWriter.
class FakeRecorder : public AudioRecorder {
public:
    struct Log {
        QStringList calls;
        bool hasDevice = true;
        bool permission = true;
        bool stopGivesNothing = false;
    };
    explicit FakeRecorder(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    QList<AudioInputDevice> listInputDevices() override;
    bool hasPermission() override { return m_log->permission; }
    bool isPaused() const override { return m_paused; }
    bool isRecording() const override { return m_writer.isOpen(); }
    bool start(const RecordSettings& settings, const QString& path) override;
    void pause() override;
    void resume() override;
    std::optional<QString> stop() override;
    void dispose() override { m_log->calls << QStringLiteral("dispose"); }

    // Seconds of silence, as the device would hand them over while recording.
    void feed(int seconds);

private:
    std::shared_ptr<Log> m_log;
    WavWriter m_writer;
    RecordSettings m_settings;
    bool m_paused = false;
};

// A channel that keeps every "audio_asr" until the test answers it, and
// the one "sync_audio_asr" listener.
class FakeAsrChannel {
public:
    struct Sent {
        SendRequestModel request;
        SocketManagerUtil::Callback reply;
    };
    AsrChannel channel();
    void ack(int index, int code);
    // A push of the event, as the channel hands it to its listener.
    void push(const QString& requestId, int code, const QString& content = QString(), const QString& message = QString());
    // What a 401 does to every listener of the channel.
    void dropListeners() { listener = {}; }
    bool subscribed() const { return bool(listener); }

    QList<Sent> sent;
    SocketManagerUtil::Callback listener;
    int subscribes = 0;
    int unsubscribes = 0;
};

// A signed-in user with a database, a manual clock, a network, the fake
// recorder installed and toasts collected ("error:", "other:", "overlay:").
class VoiceTest : public DataRootTest {
protected:
    static constexpr const char* kUser = "u1";
    void SetUp() override;
    void TearDown() override;

    // A controller on a fake recorder; `log` says what it did.
    std::unique_ptr<SoundRecordController> makeController();
    // Opens the controller as the panel does, with callbacks that log.
    void open(SoundRecordController& c);
    FakeRecorder* recorder(SoundRecordController& c) const { return static_cast<FakeRecorder*>(c.recorder()); }
    // Records for `seconds`: feeds the recorder and moves the clock by ticks.
    void record(SoundRecordController& c, int seconds);
    db::Rows noteRows() const;

    std::unique_ptr<ScopedManualClock> clock;
    std::shared_ptr<FakeRecorder::Log> log = std::make_shared<FakeRecorder::Log>();
    QStringList toasts;
    QStringList events;  // "close", "created:<state>", "changed:<state>"
    QList<ContentBean> created;
    QObject owner;
};

// The same against the development server: object store, note upload and
// speech to text, over a channel of the test's own.
class VoiceLoopbackTest : public OutboundTest {
protected:
    void SetUp() override;
    void TearDown() override;
    QStringList framesSent() const;
    QJsonObject lastRequest(const QString& event) const;

    std::unique_ptr<DevAsr> asr;
    std::shared_ptr<FakeRecorder::Log> log = std::make_shared<FakeRecorder::Log>();
    QStringList events;
    QStringList overlayToasts;
};

// One WAV file of `seconds` of silence, 16 kHz stereo.
QByteArray silenceWav(int seconds);

}  // namespace test
