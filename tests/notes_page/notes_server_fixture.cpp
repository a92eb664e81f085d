/*
 * Prepares a signed-in user with a network and a local database, and gives the tests helpers that
 * run one exchange with the development server to its end. The helpers start work on a controller
 * or socket client and then wait for its closing signal, callback or status, so a test can check
 * results as soon as they return. What happened is read back from two places: the local database
 * for stored notes and tags, and the server's log for requests and frames. Both SetUp and TearDown
 * wrap the transport fixture, which starts first and ends last.
 */
#include "notes_server_fixture.h"

#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_manager.h"
#include "http/dio_manager.h"
#include "pages/page_controllers.h"
#include "support/stored_notes.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"

#include <QUrl>
#include <QUrlQuery>

namespace test {

void NotesServerTest::SetUp() {
    TransportTest::SetUp();
    // Needs the base SetUp to have run, since root() comes from there.
    ASSERT_TRUE(test::signInWithNotes(root(), QString::fromLatin1(kUserId)));
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    // Only the times of note pulls are kept; those of other types are dropped. The sink holds this
    // fixture's pointer, so it must not outlive the test.
    DioManager::getInstance().setPullTimeSink([this](UploadMaxTimeType type, const QString& seconds) {
        if (type == UploadMaxTimeType::block) storedNoteTimes << seconds;
    });
}

void NotesServerTest::TearDown() {
    // The sink goes first because it writes into this object. Controllers and services follow
    // before the sign-out, so none of them is left when the user's session and then the transport
    // end.
    DioManager::getInstance().setPullTimeSink({});
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    PageControllers::removeAll();
    ServiceRegistry::clear();
    signOutOfNotes();
    TransportTest::TearDown();
}

void NotesServerTest::localTag(const QString& name, qint64 updateTime, UploadStatusType state) {
    TagList t;
    t.name = name;
    t.userId = kUserId;
    t.updateTime = updateTime;
    t.createTime = updateTime;
    t.action = state == UploadStatusType::uploadSuccess ? 0 : 2;
    t.sendState = state;
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
}

void NotesServerTest::putNotes(int count) {
    // The number is padded to four digits and also added to the time: i = 24 gives "n0024" at
    // 1711334324. A higher number is thus a newer note, with no two at the same time.
    for (int i = 0; i < count; ++i)
        server->store().putNote(kUserId, {{"unique_id", QString("n%1").arg(i, 4, 10, QChar('0'))},
                                          {"content", R"([{"insert":"note #工作\n"}])"},
                                          {"type", 1}, {"status", 1},
                                          {"create_time", 1711334300 + i}, {"update_time", 1711334300 + i}});
}

void NotesServerTest::pullTags(ContentController& c) {
    bool reloaded = false;
    QObject listening;  // the watch ends with this call, so a later pull cannot reach `reloaded`
    // Connected before the pull starts, so a reload that comes early is not missed. Rebuilds for
    // other ids are passed over; only the one for all tags ends the wait.
    QObject::connect(&c, &ContentController::rebuildRequested, &listening, [&](const QStringList& ids) {
        if (ids.contains(ContentController::kRefreshAllTagId)) reloaded = true;
    });
    c.initTagList();
    ASSERT_TRUE(waitUntil([&] { return reloaded; }));
}

void NotesServerTest::pullNotes(ContentController& c, qint64 since) {
    bool done = false;
    // Paging is set back to the start, so an earlier pull that reached the last page cannot make
    // this one begin further on or stop at once.
    c.serverPage = 1;
    c.hasMorePages = true;
    c.getNoteList(since, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

void NotesServerTest::connectClient(SocketManagerUtil& client, const char* device) {
    client.init(QString::fromLatin1(device), server->wsUrl(), [] { return QString::fromLatin1(kToken); });
    // An open channel is not yet a connected one: the ping can be sent only after it opens, and
    // its answer changes the status awaited below.
    ASSERT_TRUE(waitUntil([&] { return client.isChannelOpen(); }));
    client.heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return client.status() == SocketStatus::socketStatusConnected; }));
}

qint64 NotesServerTest::storedNotes() const {
    return DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", QString(kUserId)}}).size();
}

QStringList NotesServerTest::alignTimes() const {
    QStringList out;
    for (const auto& r : server->store().received("api")) {
        if (!r.path.startsWith("/v1/pull/block")) continue;
        // The logged path still has its query, which is why it is matched by its beginning. For
        // example "/v1/pull/block?page=2&pull_align_time=50" becomes "2@50".
        const QUrlQuery query(QUrl(r.path).query());
        out << query.queryItemValue("page") + "@" + query.queryItemValue("pull_align_time");
    }
    return out;
}

QMap<QString, qint64> NotesServerTest::storedTags() const {
    QMap<QString, qint64> out;
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", QString(kUserId)}});
    // Rows are keyed by name, so two rows with the same name leave one entry, the one read last.
    for (const db::Row& r : rows) out.insert(r.value("name").toString(), r.value("update_time").toLongLong());
    return out;
}

int NotesServerTest::subscribes() const {
    int n = 0;
    for (const auto& r : server->store().received("ws")) n += r.method == "FRAME" && r.path == "subscribe";
    return n;
}

}  // namespace test
