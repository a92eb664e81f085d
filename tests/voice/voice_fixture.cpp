/*
 * Stands in for the microphone, the speech-to-text channel and the signed-in surroundings that the
 * voice code needs. A test makes a controller on the fake recorder, opens it with callbacks that
 * write to `events`, and then records by feeding silence and moving a manual clock in equal steps,
 * so the file and the elapsed time grow together. The recorder and the test share one log, which
 * both tells what was called and carries the refusals the test wants. Much of what the set-ups
 * change is process-wide, so the tear-downs have to put it back. The loopback fixture keeps the
 * fake recorder but talks to a development server over a real channel.
 */
#include "voice_fixture.h"

#include "beans/user_info.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "constants/enum_text.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "dev_asr.h"
#include "offline/sending_notes.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryFile>

namespace test {

// ---- the fake recorder --------------------------------------------------------

QList<AudioInputDevice> FakeRecorder::listInputDevices() {
    if (!m_log->hasDevice) return {};
    return {{QStringLiteral("fake"), QStringLiteral("测试麦克风")}};
}

bool FakeRecorder::start(const RecordSettings& settings, const QString& path) {
    m_log->calls << QStringLiteral("start");
    // Kept because feed() works out its byte count from them. The sample width is fixed at 16
    // bits, the factor 2 in that count.
    m_settings = settings;
    m_paused = false;
    return m_writer.open(path, settings.sampleRate, settings.channels, 16);
}

// The writer stays open over a pause, so isRecording() and isPaused() are both true then, and what
// is fed after resume() goes on in the same file.
void FakeRecorder::pause() {
    m_log->calls << QStringLiteral("pause");
    m_writer.sync();
    m_paused = true;
}

void FakeRecorder::resume() {
    m_log->calls << QStringLiteral("resume");
    m_paused = false;
}

std::optional<QString> FakeRecorder::stop() {
    m_log->calls << QStringLiteral("stop");
    m_paused = false;
    // Closed before the flag is looked at, so a stop that gives nothing still ends the recording
    // and leaves no open file behind.
    const std::optional<QString> path = m_writer.close();
    if (m_log->stopGivesNothing) return std::nullopt;
    return path;
}

void FakeRecorder::feed(int seconds) {
    // Silence fed in a pause or before a start is dropped, so a test may go on feeding without
    // lengthening the file.
    if (m_paused || !m_writer.isOpen()) return;
    // Rate × channels × 2 bytes × seconds: at 16000 Hz in stereo one second is 64000 bytes.
    m_writer.write(QByteArray(m_settings.sampleRate * m_settings.channels * 2 * seconds, '\0'));
}

QByteArray silenceWav(int seconds) {
    QTemporaryFile file;
    // Opening the temporary file is what gives it a name; the writer then opens that path itself.
    // The result is read back after the writer has closed, through a handle that starts at the
    // beginning.
    file.open();
    WavWriter writer;
    writer.open(file.fileName(), 16000, 2, 16);
    writer.write(QByteArray(16000 * 2 * 2 * seconds, '\0'));
    writer.close();
    QFile in(file.fileName());
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// ---- the fake channel ---------------------------------------------------------

AsrChannel FakeAsrChannel::channel() {
    // The four functions capture this object, so it has to outlive the channel it hands out.
    AsrChannel c;
    c.send = [this](const SendRequestModel& r, QObject*, SocketManagerUtil::Callback reply) {
        sent.append({r, std::move(reply)});
    };
    c.subscribe = [this](QObject*, SocketManagerUtil::Callback onPush) {
        // There is room for one listener: a second subscribe replaces the first, though the
        // counter goes up for both.
        ++subscribes;
        listener = std::move(onPush);
    };
    c.unsubscribe = [this] {
        ++unsubscribes;
        listener = {};
    };
    c.isSubscribed = [this] { return subscribed(); };
    return c;
}

// The reply repeats the id and event of the request at `index`, counted in the order of sending.
// The request stays in the list, so the indexes of later ones do not shift.
void FakeAsrChannel::ack(int index, int code) {
    SendResponseModel reply;
    reply.requestId = sent.at(index).request.requestId;
    reply.event = sent.at(index).request.event;
    reply.code = code;
    sent.at(index).reply(reply);
}

void FakeAsrChannel::push(const QString& requestId, int code, const QString& content, const QString& message) {
    SendResponseModel push;
    push.requestId = requestId;
    push.event = QStringLiteral("sync_audio_asr");
    push.code = code;
    push.content = content;
    push.message = message;
    if (listener) {
        // The listener may unsubscribe while it handles the push, which empties `listener`; the
        // copy keeps the running function alive.
        const auto copy = listener;
        copy(push);
    }
}

// ---- the recorder without a server ------------------------------------------------

namespace {
// A note without these fields reads as "uploadSuccess/unTransText".
QString stateName(const ContentBean& n) {
    return enumValueName(n.isUploadSuccess.value_or(UploadStatusType::uploadSuccess)) + QLatin1Char('/') +
           enumValueName(n.isTranslationText.value_or(TransTexting::unTransText));
}

void signIn(const QString& userId, const QString& dbFile) {
    UserInfo user;
    user.userId = userId;
    user.nameSpace = QStringLiteral("ns1");
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    ASSERT_TRUE(DBManager::instance().openAt(dbFile));
}
}  // namespace

void VoiceTest::SetUp() {
    // The base comes first, as the database file is put under its root().
    DataRootTest::SetUp();
    signIn(QString::fromLatin1(kUser), root() + QStringLiteral("/voice.db"));
    clock = std::make_unique<ScopedManualClock>(1'700'000'000'000);
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
        toasts << (kind == ToastUtil::Kind::error ? QStringLiteral("error:") : QStringLiteral("other:")) + text;
    });
    ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString>) { toasts << "overlay:" + text; });
    // Both lists outlive a single test, so leftovers of an earlier one are dropped.
    SendingNotes::clear();
    Global::UnUpdateList.clear();
}

void VoiceTest::TearDown() {
    // The presenters capture this fixture and go first. Events still queued are then run while the
    // clock and the database are there for them.
    ToastUtil::setPresenter({});
    ToastExt::setPresenter({});
    AudioRecorder::setFactory({});
    QCoreApplication::processEvents();
    clock.reset();
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    Global::UnUpdateList.clear();
    DataRootTest::TearDown();
}

std::unique_ptr<SoundRecordController> VoiceTest::makeController() {
    return std::make_unique<SoundRecordController>(std::make_unique<FakeRecorder>(log));
}

void VoiceTest::open(SoundRecordController& c) {
    SoundRecordCallbacks cb;
    cb.close = [this] { events << QStringLiteral("close"); };
    cb.created = [this](const ContentBean& n) {
        events << "created:" + stateName(n);
        created << n;
    };
    cb.changed = [this](const ContentBean& n) { events << "changed:" + stateName(n); };
    c.initRecord(&owner, cb);
}

void VoiceTest::record(SoundRecordController& c, int seconds) {
    for (int i = 0; i < seconds; ++i) {
        // Fed before the clock moves, so the samples of a second are in the file when the timers
        // of that second run.
        recorder(c)->feed(1);
        clock->clock.advance(1000);
    }
}

db::Rows VoiceTest::noteRows() const {
    return DBActionHelper::findOrcondition(DbTables::noteList, {{QStringLiteral("type"), 3}});
}

// ---- against the development server -------------------------------------------------

void VoiceLoopbackTest::SetUp() {
    // The base provides the server and the object store used below. AsrUtil comes last because it
    // is built over the connected channel.
    OutboundTest::SetUp();
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    asr = std::make_unique<DevAsr>(*server, objectStore.get());
    ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString>) { overlayToasts << text; });
    connectChannel();
    ServiceRegistry::put<AsrUtil>(std::make_unique<AsrUtil>(AsrChannel::over(*channel)));
}

void VoiceLoopbackTest::TearDown() {
    // Taken down before the base: AsrUtil talks over the channel and DevAsr refers to the server.
    ServiceRegistry::remove<AsrUtil>();
    ToastExt::setPresenter({});
    AudioRecorder::setFactory({});
    asr.reset();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    OutboundTest::TearDown();
}

QStringList VoiceLoopbackTest::framesSent() const {
    QStringList out;
    // For a frame, `path` holds the event name. Pings and subscriptions are left out, so a test
    // can compare the exact order of the frames that concern its notes.
    for (const auto& r : server->store().received(QStringLiteral("ws")))
        if (r.method == "FRAME" && r.path != QLatin1String("ping") && r.path != QLatin1String("subscribe")) out << r.path;
    return out;
}

QJsonObject VoiceLoopbackTest::lastRequest(const QString& event) const {
    QJsonObject out;
    for (const auto& r : server->store().received(QStringLiteral("ws")))
        if (r.method == "FRAME" && r.path == event)
            out = QJsonDocument::fromJson(
                      QJsonDocument::fromJson(r.body).object().value(QStringLiteral("request")).toString().toUtf8())
                      .object();
    return out;
}

}  // namespace test
