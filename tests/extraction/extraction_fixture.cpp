/*
 * Sets up and clears away the surroundings of an extraction test: a signed-in user, a database, a
 * network state, recorded toasts, and a helper working on a fake channel and page. The helper's
 * requests wait in the channel's list until a test calls answer(), which runs the stored callback
 * directly. Much of this state is process-wide, so whatever SetUp() installs there needs its
 * counterpart in TearDown().
 */
#include "extraction_fixture.h"

#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/app_storage_util.h"
#include "utils/toast_util.h"

#include <QJsonDocument>

namespace test {

// The returned function captures this channel, so the channel must outlive the helper that holds
// it.
ExtractionSend FakeChannel::send() {
    return [this](const SendRequestModel& request, QObject*, SocketManagerUtil::Callback callback) {
        sent.append({request, QJsonDocument::fromJson(request.request.toUtf8()).object(), std::move(callback)});
    };
}

// Answered requests stay in the list and are included, so counts never fall during a test.
QList<QJsonObject> FakeChannel::payloads(const QString& event) const {
    QList<QJsonObject> out;
    for (const Sent& s : sent)
        if (s.request.event == event) out << s.payload;
    return out;
}

// Repeated calls work through the open requests in order: with two waiting, the first call answers
// the older, the second the newer, and a third returns false.
bool FakeChannel::answer(const QString& event, int code, const QString& content, const QString& message) {
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (sent[i].answered || sent[i].request.event != event) continue;
        // Marked before the callback runs, so an answer() made from within it moves on to the next
        // request.
        sent[i].answered = true;
        SendResponseModel reply;
        reply.requestId = sent[i].request.requestId;
        reply.event = event;
        reply.code = code;
        reply.content = content;
        reply.message = message;
        // A copy: the callback may send again, which grows the list.
        const SocketManagerUtil::Callback callback = sent[i].callback;
        callback(reply);
        return true;
    }
    return false;
}

void ExtractionTest::SetUp() {
    DataRootTest::SetUp();
    channel.sent.clear();
    toasts.clear();
    UserInfo user;
    user.userId = QString::fromLatin1(kUser);
    user.nameSpace = QStringLiteral("ns1");
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), user.userId);
    ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/extraction.db")));
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
        // The + binds tighter than <<, so prefix and text form one entry, such as "error:"
        // followed by the message.
        toasts << (kind == ToastUtil::Kind::error     ? QStringLiteral("error:")
                   : kind == ToastUtil::Kind::success ? QStringLiteral("success:")
                                                      : QStringLiteral("other:")) +
                      text;
    });
    ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
        toasts << QStringLiteral("overlay:") + text;
        // Completes at once with an empty result, so steps that wait for the overlay go on within
        // the same call.
        if (done) done(QString());
    });
    auto fake = std::make_unique<FakePage>();
    // Taken before the move: the helper then owns the page, and this pointer is valid only as long
    // as the helper lives.
    page = fake.get();
    helper = std::make_unique<GetVideoVoiceHelper>(channel.send(), std::move(fake));
}

void ExtractionTest::TearDown() {
    // Goes first, while the database and presenters it may use are still there; the page is
    // destroyed with it.
    helper.reset();
    // The presenters capture this fixture, so they must not stay installed after it is gone.
    ToastUtil::setPresenter({});
    ToastExt::setPresenter({});
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    DataRootTest::TearDown();
}

ContentBean ExtractionTest::storeNote(const QString& id, IsParse parse, const QString& text, const QString& user) {
    ContentBean n;
    n.id = n.uniqueId = id;
    n.userId = user;
    ContentItem item;
    item.insert = text;
    // Only a text that begins with "http" becomes a link item; one with a link further in stays
    // plain.
    if (text.startsWith(QLatin1String("http"))) item.attributes = Attributes::ofType(ElementType::link);
    n.content = {item};
    n.type = QStringLiteral("text");
    n.createTime = n.updateTime = 1'690'000'000;
    n.isParse = parse;
    n.isUploadSuccess = UploadStatusType::uploading;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
    return n;
}

// Gives an empty row when nothing matches, so check for that before relying on stored().
db::Row ExtractionTest::row(const QString& id, const QString& user) const {
    const db::Rows rows = DBActionHelper::findOne(DbTables::noteList, {{"id", id}, {"userId", user}});
    return rows.isEmpty() ? db::Row() : rows.first();
}

// Asks with kUser whatever user the note was stored for.
db::Rows ExtractionTest::links(const QString& id) const {
    return DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}, {"userId", QString::fromLatin1(kUser)}});
}

}  // namespace test
