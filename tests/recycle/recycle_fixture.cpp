/*
 * Sets up the recycle bin tests: it stores notes at chosen ages, opens the bin's list over them,
 * and counts what remains in the database or reached the server. Ages are measured from the manual
 * clock installed in SetUp, so notes are stored after it. The fixture keeps the list and the log
 * its fake players write to, and both must outlive whatever the list's controller does.
 */
#include "recycle_fixture.h"

#include "support/stored_notes.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "utils/clock.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace test {

void RecycleTest::SetUp() {
    OutboundTest::SetUp();
    clock = std::make_unique<ScopedManualClock>();
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
}

void RecycleTest::TearDown() {
    // The list goes first because its controller was handed a raw pointer to the channel, which
    // has to stay valid until the controller is finished. The base teardown comes last.
    list.reset();
    ServiceRegistry::remove<RecycleContentController>();
    ConnectivityManager::getInstance().setSource(nullptr);
    OutboundTest::TearDown();
}

qint64 RecycleTest::now() const { return Clock::instance().nowSeconds(); }

// Ages may be fractions: 0.5 days puts the last update 43,200 seconds before now().
ContentBean RecycleTest::storeNote(const QString& uniqueId, qint64 status, double ageDays, const QString& parentId) {
    return storeTextNote(uniqueId, QString::fromLatin1(kUserId), status, now() - qint64(ageDays * kDay), parentId);
}

// Gives the note one row in each side table. Names derive from the id: note n gets file "file-n"
// at "image/n.png".
void RecycleTest::storeSideRows(const QString& uniqueId) {
    Media m;
    m.id = QStringLiteral("file-") + uniqueId;
    m.name = uniqueId + QStringLiteral(".png");
    m.path = m.url = QStringLiteral("image/") + m.name;
    Utils::updataFileNoteList(uniqueId, {m});
    Utils::setTagTableList(uniqueId, QString::fromLatin1(kUserId), {{{"name", "work"}, {"action", 1}}});
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteQuote, {{"title", "引用内容>>"},
                                                              {"unique_id", uniqueId},
                                                              {"quote_unique_id", "elsewhere"},
                                                              {"userId", kUserId},
                                                              {"action", 1}}));
}

void RecycleTest::storeOnServer(const ContentBean& note) {
    ContentBean copy = note;
    // Stored under the fixture's user, whatever userId the note itself carries.
    server->store().putNote(QString::fromLatin1(kUserId), copy.toJson());
}

qint64 RecycleTest::count(const QString& sql) const {
    const db::Rows rows = DBManager::instance().selectSql(sql);
    // -1 separates a query that returned no row from a count of 0.
    return rows.isEmpty() ? -1 : rows.first().first().toLongLong();
}

QList<qint64> RecycleTest::rowsOf(const QString& uniqueId) const {
    QList<qint64> out;
    // The order of the tables is the order of the result: 1, 0, 0, 0 means the note's row stands
    // and its side rows are gone.
    for (const char* table : {"TABLE_NOTE_LIST", "TABLE_NOTE_FILE", "TABLE_BLOCK_TAG", "TABLE_NOTE_QUOTE"})
        out << count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE unique_id = '%2'").arg(QLatin1String(table), uniqueId));
    return out;
}

int RecycleTest::statusRequests() const {
    int n = 0;
    for (const auto& r : server->store().received(QStringLiteral("ws")))
        n += r.method == QLatin1String("FRAME") && r.path == QLatin1String("update_status");
    return n;
}

// Connects the channel on first need and reuses it afterwards; without withChannel the controller
// gets a null one. The lambdas capture plain pointers, so every player made later still reports to
// the fixture's played list.
recycle::ContentList& RecycleTest::open(bool withChannel) {
    if (withChannel && !channel) connectChannel();
    SocketManagerUtil* ws = withChannel ? channel.get() : nullptr;
    QStringList* log = &played;
    list = std::make_unique<recycle::ContentList>([ws, log] {
        return std::make_unique<RecycleContentController>(
            ws, [log] { return std::make_unique<FakeOutput>(log); });
    });
    return *list;
}

QStringList RecycleTest::listedKeys() const {
    QStringList keys;
    // Uses the controller's own key, so duplicates are judged the way the list judges them.
    for (const ContentBean& note : bin().notes()) keys << RecycleContentController::keyOf(note);
    return keys;
}

}  // namespace test
