/*
 * Builds the signed-in session that the related-notes tests run in, and lets them store notes and
 * play the server's part. A controller from makeRight() sends through sender(), which only queues
 * the request and its callback in `sent`. accept() then answers the newest entry, and pushIds()
 * relays a list of ids under the same request id, so a request normally has to come before both.
 * The user, database, connectivity, toast presenter and push relay are shared by the whole
 * process, which is why TearDown() puts them back.
 */
#include "relates_fixture.h"

#include "support/stored_notes.h"

#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "utils/app_storage_util.h"
#include "utils/toast_util.h"
#include "web_socket_data/push_relay.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace test {

void RelatesTest::SetUp() {
    DataRootTest::SetUp();
    UserInfo user;
    user.userId = QStringLiteral("u1");
    user.nameSpace = QStringLiteral("ns1");
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("u1"));
    // A failed open ends SetUp() here; gtest then skips the test body but still runs TearDown(),
    // which copes with a clock that was never made.
    ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/relates.db")));
    clock = std::make_unique<ScopedManualClock>(1'700'000'000'000);
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
    PushRelay::clear();
}

void RelatesTest::TearDown() {
    // The presenter captures this fixture, so it has to go before the fixture does.
    ToastUtil::setPresenter({});
    PushRelay::clear();
    ContentController::isInPlaceEditing = false;
    // Runs leftover events while the database is still open.
    QCoreApplication::processEvents();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    clock.reset();
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    DataRootTest::TearDown();
}

// The content is the text, two items per tag and a closing line break: "项目" with the tag "work"
// gives "项目", " ", "#work", "\n", four items. The returned bean is made from the same row and not
// read back from the database.
ContentBean RelatesTest::insertNote(const QString& uniqueId, const QString& text, const QStringList& tags,
                                    const QVariantMap& fields) {
    QJsonArray content{QJsonObject{{"insert", text}, {"attributes", QJsonObject{{"type", "text"}}}}};
    for (const QString& tag : tags) {
        content.append(QJsonObject{{"insert", " "}, {"attributes", QJsonObject{{"type", "text"}}}});
        content.append(QJsonObject{{"insert", "#" + tag}, {"attributes", QJsonObject{{"type", "tag"}}}});
    }
    content.append(QJsonObject{{"insert", "\n"}, {"attributes", QJsonObject{{"type", "text"}}}});
    const QVariantMap row = test::inStepNoteRow(
        uniqueId, "u1", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)), fields);
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, row));
    return ContentBean::fromJson(row);
}

RelateContentRightController::Send RelatesTest::sender() {
    // Nothing is answered here; the callback waits in `sent` until accept() calls it.
    return [this](const SendRequestModel& r, QObject*, SocketManagerUtil::Callback reply) {
        sent.append({r, std::move(reply)});
    };
}

std::unique_ptr<RelateContentRightController> RelatesTest::makeRight() {
    return std::make_unique<RelateContentRightController>(sender());
}

void RelatesTest::accept(int code, const QString& content) {
    ASSERT_FALSE(sent.isEmpty());
    SendResponseModel reply;
    reply.requestId = sent.last().request.requestId;
    reply.event = sent.last().request.event;
    reply.code = code;
    reply.content = content;
    sent.last().reply(reply);
}

bool RelatesTest::pushIds(const QStringList& ids, QString requestId) {
    // Only a null id falls back to the last request's. An empty but non-null string is passed on
    // as given.
    if (requestId.isNull()) requestId = sent.isEmpty() ? QString() : sent.last().request.requestId;
    return PushRelay::relay(SyncEventType::syncRelates, requestId, QVariant(ids).toList());
}

QStringList RelatesTest::idsOf(const QList<ContentBean>& notes) {
    QStringList out;
    for (const ContentBean& n : notes) out << n.uniqueId;
    return out;
}

}  // namespace test
