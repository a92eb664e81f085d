/*
 * Builds the signed-in surroundings of the AI tests and drives a chat step by step. Signing in
 * stores the user and opens a database under the test's root; the chat fixture then adds a network
 * state, a manual clock, the scripted server chat and a connected channel before it starts the
 * controller. Tests ask a question, move the clock one piece at a time, and read what the server
 * received or the table holds. Tear-down drops the controller before the channel it points to, and
 * closes the database after both.
 */
#include "ai_fixture.h"

#include "ai_helper/ai_action_helper.h"
#include "ai_helper/ai_helper_config_util.h"
#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/app_storage_util.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace test {

namespace {
// The user id goes to two places, the user record and the "userId" storage key. The configuration
// cache is dropped last, so nothing read before the sign-in remains.
void signIn(const QString& userId, const QString& root) {
    UserInfo user;
    user.userId = userId;
    user.nameSpace = QStringLiteral("ns1");
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    ASSERT_TRUE(DBManager::instance().openAt(root + QStringLiteral("/ai.db")));
    AiHelperConfigUtil::instance().forgetCache();
}

// Connectivity is shared between tests, so it goes back to "none" and the next test does not
// inherit an online state.
void signOut() {
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    AiHelperConfigUtil::instance().forgetCache();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
}
}  // namespace

// ---- tables ---------------------------------------------------------------------

void AiTablesTest::SetUp() {
    DataRootTest::SetUp();
    signIn(QString::fromLatin1(kUser), root());
}

void AiTablesTest::TearDown() {
    signOut();
    DataRootTest::TearDown();
}

// Every note gets the same creation and update time, so an order seen in a result cannot come from
// them.
void storeAiNote(const QString& uniqueId, const QString& userId, qint64 status) {
    ContentBean note;
    note.id = note.uniqueId = uniqueId;
    note.userId = userId;
    ContentItem item;
    item.insert = QStringLiteral("note ") + uniqueId + QLatin1Char('\n');
    note.content = {item};
    note.type = QStringLiteral("text");
    note.createTime = note.updateTime = 1700000000;
    note.status = status;
    ASSERT_TRUE(DBManager::instance().insert(DbTables::noteList, note.toDBJson()));
}

// The -1 keeps a query without rows apart from a real count of 0.
qint64 countRows(const QString& sql, const QVariantList& values) {
    const db::Rows rows = DBManager::instance().selectSql(sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? -1 : rows.first().first().toLongLong();
}

// ---- chat -----------------------------------------------------------------------

void AiChatTest::SetUp() {
    TransportTest::SetUp();
    signIn(QString::fromLatin1(kUserId), root());
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    clock = std::make_unique<ScopedManualClock>(1'711'000'000'000);
    aiChat = std::make_unique<DevAiChat>(*server);
    channel = std::make_unique<SocketManagerUtil>();
    SocketManagerUtil::Intervals intervals;
    // 24 * 3600 * 1000 is 86,400,000 ms, which still fits an int.
    intervals.heartbeatMs = 24 * 3600 * 1000;
    channel->setIntervals(intervals);
    channel->init(QString::fromLatin1(kDeviceId), server->wsUrl(), [] { return QString::fromLatin1(kToken); });
    ASSERT_TRUE(waitUntil([&] { return channel->isChannelOpen(); }));
    // An open channel is not yet a connected one; the next wait relies on this heartbeat, since
    // none comes by itself.
    channel->heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return channel->status() == SocketStatus::socketStatusConnected; }));
    controller = startController();
    ASSERT_TRUE(waitUntil([&] { return controller->chatModel().isSynced(); }));
}

void AiChatTest::TearDown() {
    controller.reset();
    channel.reset();
    // Events still queued by the controller and the channel run here, while the server chat and
    // the clock exist.
    QCoreApplication::processEvents();
    aiChat.reset();
    clock.reset();
    signOut();
    TransportTest::TearDown();
}

// The controller gets a bare pointer to the channel, so whoever holds the result must release it
// before the channel.
std::unique_ptr<AiHelperController> AiChatTest::startController() {
    auto made = std::make_unique<AiHelperController>(channel.get());
    made->onInit();
    return made;
}

// A frame's "request" field is itself JSON text, hence the second parse. Text that does not parse
// gives an empty object, which still counts as a request.
QList<QJsonObject> AiChatTest::requests(const QString& event) const {
    QList<QJsonObject> out;
    for (const auto& r : server->store().received(QStringLiteral("ws"))) {
        if (r.method != "FRAME" || r.path != event) continue;
        const QJsonObject frame = QJsonDocument::fromJson(r.body).object();
        out << QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
    }
    return out;
}

// More than n requests pass as well; an exact count has to be checked on requests() itself.
bool AiChatTest::waitRequests(const QString& event, int n) const {
    return waitUntil([&] { return requests(event).size() >= n; });
}

void AiChatTest::roundTrip() {
    bool answered = false;
    // An event of its own, which the server answers and nothing else counts.
    channel->sendMessage(SendRequestModel(QStringLiteral("probe_1"), QStringLiteral("probe"), QStringLiteral("{}")), &owner,
                         [&](const SendResponseModel&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
}

// The condition must be false before the call. If it already holds, the wait returns at once and
// says nothing about the piece.
void AiChatTest::nextPiece(const std::function<bool()>& arrived) {
    clock->clock.advance(DevAiChat::kPieceIntervalMs);
    ASSERT_TRUE(waitUntil(arrived));
}

// EXPECT is used because ASSERT cannot leave a function that returns a value; on a timeout the
// result is null.
std::shared_ptr<AiMsgModel> AiChatTest::askAndWaitForAnswer(const QString& question) {
    controller->sendMsg(question);
    EXPECT_TRUE(waitUntil([&] { return controller->pendingAnswer() != nullptr; }));
    return controller->pendingAnswer();
}

// The loop runs at most kPieces + 1 times, so an answer that never ends fails the final check
// instead of looping for ever.
void AiChatTest::streamToEnd() {
    for (int i = 0; i <= DevAiChat::kPieces && controller->inquiryAwait(); ++i) {
        const QString before = controller->pendingAnswer()->message;
        nextPiece([&] {
            // The end is tested first, so the pending answer is not read once the inquiry is over.
            // The last piece may also leave the text unchanged, and then only the end shows that
            // it came.
            return !controller->inquiryAwait() || controller->pendingAnswer()->message != before;
        });
    }
    ASSERT_EQ(controller->inquiryType.value(), AiInquiryType::none);
}

void AiChatTest::setOnline(bool online) {
    ConnectivityManager::getInstance().update({online ? QStringLiteral("wifi") : QStringLiteral("none")});
}

QList<AiMsgModel> AiChatTest::storedMessages() const {
    return AiActionHelper::instance().queryChatList(controller->chatModel().uniqueId);
}

QString AiChatTest::storedText(const QList<AiMsgModel>& messages) {
    QStringList out;
    for (const AiMsgModel& m : messages) out << enumValueName(m.getMsgType()) + QLatin1Char(':') + m.message;
    return out.join(QStringLiteral(" | "));
}

}  // namespace test
