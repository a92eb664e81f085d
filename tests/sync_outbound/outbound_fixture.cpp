#include "outbound_fixture.h"

#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "utils/app_paths.h"
#include "config/global.h"
#include "db/db_manager.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "oss/upload_path_guard.h"
#include "test_keys.h"
#include "utils/app_storage_util.h"
#include "oss/oss_token_manager.h"
#include "utils/path_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace test {

void OutboundTest::SetUp() {
    TransportTest::SetUp();
    objectStore = std::make_unique<DevObjectStore>(*server);
    ASSERT_TRUE(objectStore->listen());
    objectStore->setClientPublicKey(testKeyPair().publicPem);
    noteUpload = std::make_unique<DevNoteUpload>(*server);

    const QString keyFile = root() + QStringLiteral("/client_key.pem");
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testKeyPair().privatePkcs1Pem);
    f.close();
    qputenv("PARVOK_OSS_PRIVATE_KEY_FILE", keyFile.toUtf8());

    UserInfo user;
    user.userId = QString::fromLatin1(kUserId);
    user.nameSpace = QStringLiteral("ns1");
    user.token = QString::fromLatin1(kToken);
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), user.userId);
    ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/outbound.db")));

    OssTokenManager::instance().reset();
    SendingNotes::clear();
    NoteSyncState::forgetRecovered();
    UploadPathGuard::clearSession();
    Global::UnUpdateList.clear();
}

void OutboundTest::TearDown() {
    offline.reset();
    channel.reset();
    QCoreApplication::processEvents();
    clock.reset();
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    noteUpload.reset();
    objectStore.reset();
    qunsetenv("PARVOK_OSS_PRIVATE_KEY_FILE");
    TransportTest::TearDown();
}

QString OutboundTest::writeAppFile(const QString& name, const QByteArray& bytes) {
    const QString dir = PathHelper::instance().getHomePath() + QStringLiteral("/file");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace test

namespace test {

void OutboundTest::connectChannel() {
    if (!clock) clock = std::make_unique<ScopedManualClock>();
    channel = std::make_unique<SocketManagerUtil>();
    channel->init(QString::fromLatin1(kDeviceId), server->wsUrl(), [] { return QString::fromLatin1(kToken); });
    ASSERT_TRUE(waitUntil([&] { return channel->isChannelOpen(); }));
    ASSERT_TRUE(advanceUntil([&] { return channel->status() == SocketStatus::socketStatusConnected; }, 9000));
}

bool OutboundTest::advanceUntil(const std::function<bool()>& condition, qint64 maxMs) {
    // The request ids of the pings the server received, in order.
    auto pings = [this] {
        QStringList ids;
        for (const auto& r : server->store().received(QStringLiteral("ws")))
            if (r.method == "FRAME" && r.path == "ping")
                ids << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("request_id")).toString();
        return ids;
    };
    for (qint64 passed = 0; !condition(); passed += 3000) {
        if (passed > maxMs) return false;
        // A channel that is opening gets to finish before the next tick.
        waitUntil([this] { return channel->isChannelOpen(); }, 500);
        const qsizetype before = pings().size();
        const bool open = channel->isChannelOpen();
        clock->clock.advance(3000);
        // The tick's ping must be answered, and its answer taken here, before
        // the clock moves on again, or the next tick would take the channel
        // for dead. The server having the ping is not enough: on a loaded
        // machine its answer may still be on the way.
        if (open)
            waitUntil(
                [&] {
                    const QStringList ids = pings();
                    if (!channel->isChannelOpen()) return true;
                    return ids.size() > before && !channel->pendingIds().contains(ids.last());
                },
                2000);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

ContentBean OutboundTest::writeOfflineNote(const QString& uniqueId, const QByteArray& fileBytes, const QString& type) {
    ContentBean note;
    note.id = note.uniqueId = uniqueId;
    note.userId = QString::fromLatin1(kUserId);
    ContentItem item;
    item.insert = QStringLiteral("hello ");
    note.content = {item};
    note.type = fileBytes.isEmpty() ? QStringLiteral("text") : type;
    note.createTime = note.updateTime = 1700000000;
    note.isUploadSuccess = UploadStatusType::notUpload;
    note.noteStatus = BlockActiveType::add;
    if (!fileBytes.isEmpty()) {
        Media m;
        m.id = QStringLiteral("file-") + uniqueId;
        m.name = uniqueId + QStringLiteral(" pic.png");
        m.path = m.url = writeAppFile(m.name, fileBytes);
        m.size = fileBytes.size();
        m.action = 1;
        note.attachment = {m};
        Utils::updataFileNoteList(uniqueId, {m});
    }
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, note.toDBJson()));
    Utils::setTagTableList(uniqueId, note.userId, {{{"name", "work"}, {"action", 1}}});
    return note;
}

QVariantMap OutboundTest::noteRow(const QString& uniqueId) const {
    const auto rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", uniqueId}});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QVariantMap OutboundTest::fileRow(const QString& uniqueId) const {
    const auto rows = DBActionHelper::findOrcondition(DbTables::noteFile, {{"unique_id", uniqueId}});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QVariantMap OutboundTest::tagRow(const QString& name) const {
    const auto rows = DBActionHelper::findOrcondition(DbTables::tagList, {{"name", name}});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

void OutboundTest::replay(qint64 replyWithinMs) {
    if (!offline) offline = std::make_unique<OfflineData>(*channel);
    bool sent = false;
    offline->uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(waitUntil([&] { return sent; }));
    advanceUntil([] { return SendingNotes::count() == 0; }, replyWithinMs);
}

int OutboundTest::frames(const QStringList& events, const QString& uniqueId) const {
    int n = 0;
    for (const auto& r : server->store().received(QStringLiteral("ws"))) {
        if (r.method != "FRAME" || !events.contains(r.path)) continue;
        const QJsonObject frame = QJsonDocument::fromJson(r.body).object();
        const QJsonObject request = QJsonDocument::fromJson(frame.value("request").toString().toUtf8()).object();
        n += uniqueId.isEmpty() || request.value("unique_id").toString() == uniqueId;
    }
    return n;
}

}  // namespace test
