// Merging pulled notes: 10,000 notes in 34 pages of 299, fetched from the
// development server, into a database that already holds 100,000 notes of
// the user (half of the pulled notes are newer copies of stored ones).
// Compared with writing the same rows with raw SQLite, one transaction per page.
//
// The first sync of a 100,000-note account (900 notes in a brief run) into
// an empty database, in pages of 299 as the service sends them:
//  - FirstSync_ClientPage: the client's share of one page, from the reply's
//    bytes to the page committed and its change notices delivered (the
//    decode, the merge, the writes), as the notes page's pull runs it;
//  - FirstSync_RawInsert: the same rows, made beforehand, inserted with the
//    SQLite C API, one transaction and one prepared statement per table and
//    page: the floor. "synced:0" commits as the client's pages do (WAL,
//    synchronous=NORMAL: the log is not synced at each commit, see
//    db::Durability); "synced:1" syncs every commit (SQLite's default FULL),
//    which shows what the disk's syncs cost a page.
// Each reports "cpu_ms", the thread's CPU time a page: on a shared machine a
// page's wall time also holds the time the thread waited for a core.
// Target: the client's share within 15 ms a page in a release build.
#include "bench_support.h"
#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "db/proto/pull_reply.h"
#include "dev_server.h"
#include "utils/app_storage_util.h"
#include "sync_manager/content_data_utils.h"
#include "db/content_utils.h"
#include "db/quote_rows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Two lazily built fixtures feed two pairs of benchmarks. Setup fills base.db and pulls pages over
// HTTP, and each run merges those pages into a fresh copy of that file; World encodes page bodies
// itself, and each run stores them in a new empty database. In both pairs the raw side derives its
// rows through the client's own bean and row helpers before the measured work, so its timed part
// is SQLite alone. The fixtures share process-wide state (the DBManager instance, PARVOK_HOME, the
// stored user), so each run closes its database before the next one opens.
const int kStored = bench::sized(100'000, 600);
// Must not exceed kStored: fetchPages() names its even notes n0, n2 and so on up to this count,
// and the raw benchmark updates those as stored rows.
const int kPulled = bench::sized(10'000, 600);  // still three pages
constexpr int kPageSize = 299;
const QString kUser = QStringLiteral("u1");

// Builds the content as two operations, the text and then a "#tag" element. For "stored note 1"
// that is [{"attributes":{"type":"text"},"insert":"stored note
// 1"},{"attributes":{"type":"tag"},"insert":"#tag"}], since QJsonObject keeps its keys sorted.
QString contentText(const QString& text) {
    const QJsonArray ops{QJsonObject{{"insert", text}, {"attributes", QJsonObject{{"type", "text"}}}},
                         QJsonObject{{"insert", "#tag"}, {"attributes", QJsonObject{{"type", "tag"}}}}};
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// State shared by the two merge benchmarks: base.db, which is filled once and then just copied,
// and the decoded pages. The temporary directory holds both databases and is removed with the
// object at exit.
struct Setup {
    QTemporaryDir dir;
    QString basePath;
    std::vector<pk_block_list::PkBlockList> pages;

    Setup() {
        // QCoreApplication keeps a reference to argc and uses argv for its whole life, so they are
        // static. The application is made just when none exists, because World does the same and
        // either may be built first.
        static int argc = 1;
        static char name[] = "sync_inbound_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        // Set before the storage calls below, so that whatever reads the variable finds the
        // temporary directory and not the user's own data.
        qputenv("PARVOK_HOME", dir.path().toUtf8());
        qputenv("QT_LOGGING_RULES", "parvok.*=false");
        AppStorageUtil::init();
        AppStorageUtil::put(QStringLiteral("userId"), kUser);
        UserInfo user;
        user.userId = kUser;
        UserInfoManager::saveUserInfo(user);
        basePath = dir.path() + QStringLiteral("/base.db");
        // The stored notes carry update times from 1700000000 and the pulled ones from 1800000000,
        // which makes each pulled copy of a stored note the newer one.
        fillStoredNotes();
        fetchPages();
    }

    void fillStoredNotes() {
        DBManager& manager = DBManager::instance();
        manager.openAt(basePath);
        manager.outsideSql([&](db::Connection& connection) {
            for (int i = 0; i < kStored; ++i) {
                ContentBean note = ContentBean::fromJson(QVariantMap{
                    {"unique_id", QStringLiteral("n%1").arg(i)},
                    {"content", contentText(QStringLiteral("stored note %1").arg(i))},
                    {"create_time", 1700000000 + i},
                    {"update_time", 1700000000 + i},
                    {"type", 1},
                    {"userId", kUser}});
                manager.insertRow(connection, QStringLiteral("TABLE_NOTE_LIST"), note.toDBJson());
                // Gives the note the tag link that matches the "#tag" in its content, so a merge
                // of a newer copy meets existing side rows as well as an existing note.
                manager.insertRow(connection, QStringLiteral("TABLE_BLOCK_TAG"),
                                  {{"userId", kUser}, {"unique_id", note.uniqueId}, {"name", "tag"}, {"action", 0},
                                   {"status", 0}});
            }
        });
        // Closed before base.db is copied: freshCopy() takes that one file, and rows still in a
        // write-ahead log beside it would not come along.
        manager.close();
    }

    void fetchPages() {
        DevServer server;
        server.start();
        // The token given here is the one the requests below send in their "token" header.
        server.seedUser({kUser, "13800000000", "ns", "bench", "", 0}, "tok");
        for (int i = 0; i < kPulled; ++i) {
            // Even ones are newer copies of stored notes, odd ones are new.
            const QString id = i % 2 == 0 ? QStringLiteral("n%1").arg(i) : QStringLiteral("p%1").arg(i);
            server.store().putNote(kUser, QJsonObject{
                {"unique_id", id},
                {"content", contentText(QStringLiteral("pulled note %1").arg(i))},
                {"type", 1},
                {"status", 1},
                {"create_time", 1700000000 + i},
                {"update_time", 1800000000 + i},
                {"tags", QJsonArray{"tag"}},
                {"attachment", QJsonArray{QJsonObject{{"file_id", "f" + id}, {"name", "a.png"}, {"url", "https://x/a"}}}},
                {"block_quotes", QJsonArray{QJsonObject{{"unique_id", id}, {"quote_unique_id", "n1"}}}}});
        }
        QNetworkAccessManager http;
        // Pages count from 1, and the condition tests the index of the page's first note. With
        // 10,000 notes, page 34 starts at 33 * 299 = 9,867 and is requested; page 35 would start
        // at 10,166 and ends the loop.
        for (int page = 1; page * kPageSize - kPageSize < kPulled; ++page) {
            QNetworkRequest request(QUrl(server.httpBase() +
                                         QStringLiteral("/v1/pull/block?page=%1&page_size=%2&pull_align_time=1711334255")
                                             .arg(page)
                                             .arg(kPageSize)));
            // Placeholder values for the common headers. setRawHeader() replaces an earlier value,
            // so the headers with real values are set after this loop.
            for (const QByteArray& header : DevServer::commonHeaders()) request.setRawHeader(header, "1");
            request.setRawHeader("token", "tok");
            request.setRawHeader("AppVersion", "1.0.0");
            QNetworkReply* reply = http.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // The get is asynchronous; this local loop blocks until the reply has finished, so the
            // pages are requested one at a time and kept in order.
            loop.exec();
            // A reply that does not decode adds no page. The shortfall shows in pulledAll(), which
            // then stops the benchmark with an error.
            if (auto decoded = PullReply::decodeBlockList(reply->readAll())) pages.push_back(*decoded);
            reply->deleteLater();
        }
    }

    // Both merge benchmarks change the database, so each iteration starts from the same stored
    // notes. The old copy is removed first because QFile::copy() does not overwrite; the previous
    // iteration must have closed it by then.
    QString freshCopy() const {
        const QString path = dir.path() + QStringLiteral("/work.db");
        QFile::remove(path);
        QFile::copy(basePath, path);
        return path;
    }
};

// Built on first use, inside a benchmark, so a run filtered to the first-sync benchmarks does not
// pay for seeding and pulling.
Setup& setup() {
    static Setup s;
    return s;
}

// Every page of the pulled notes arrived and decoded.
bool pulledAll(benchmark::State& state, const Setup& s) {
    // Rounds up to whole pages: (10,000 + 298) / 299 gives 34, and 600 notes give 3, the last
    // holding 2.
    if (s.pages.size() == size_t((kPulled + kPageSize - 1) / kPageSize)) return true;
    state.SkipWithError("the pull did not return every page");
    return false;
}

void BM_MergePulledPages(benchmark::State& state) {
    Setup& s = setup();
    if (!pulledAll(state, s)) return;
    int merged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Copying and opening the database stay outside the timing, as does the close below; what
        // is timed is the merge of all pages together, not of one page.
        DBManager::instance().openAt(s.freshCopy());
        state.ResumeTiming();
        // A page counts with all its notes or not at all, by whether its merge committed, so
        // "notes" falls short of the pulled count when a page fails.
        for (const auto& page : s.pages) merged += ContentDataUtils::saveBDNoteList(page).committed ? page.data_size() : 0;
        state.PauseTiming();
        DBManager::instance().close();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(s.pages.size());
    state.counters["notes"] = double(merged) / double(state.iterations());
}
BENCHMARK(BM_MergePulledPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rows, prepared beforehand, written with the SQLite C API.
struct RawPage {
    // sides and sideTables run in parallel: sides[i] is a row for the table named by
    // sideTables[i]. Append to both together.
    db::Rows inserts, updates, sides;
    QStringList ids;
    std::vector<QString> sideTables;
};

// Binds by position, and SQLite counts parameters from 1. Nulls and strings are told apart;
// whatever else a row holds is converted to a 64-bit integer, so rows passed here must hold no
// other kinds of value.
void bindAll(sqlite3_stmt* stmt, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.isNull()) sqlite3_bind_null(stmt, i + 1);
        else if (v.typeId() == QMetaType::QString) {
            const QByteArray b = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because the byte
            // array dies at the end of this block, before the statement is stepped.
            sqlite3_bind_text(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
    }
}

// Each distinct statement is prepared once and reused, as a careful raw
// writer would.
QHash<QString, sqlite3_stmt*> g_statements;

void runOnce(sqlite3* db, const QString& sql, const QVariantList& values) {
    // A reference into the hash: the first use of a text inserts a null entry, and preparing
    // through the reference stores the statement there for later rows. Rows with the same columns
    // produce the same text and so share a statement.
    sqlite3_stmt*& stmt = g_statements[sql];
    if (!stmt) sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    bindAll(stmt, values);
    if (!stmt) {
        fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        return;
    }
    sqlite3_step(stmt);
    // A stepped statement must be reset before it accepts new bindings.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// The statements belong to one connection. They must go before it closes, since sqlite3_close()
// refuses while statements are open, and the hash must be emptied so the next iteration prepares
// anew on its own connection.
void finalizeAll() {
    for (sqlite3_stmt* stmt : std::as_const(g_statements)) sqlite3_finalize(stmt);
    g_statements.clear();
}

void BM_RawSqlitePages(benchmark::State& state) {
    Setup& s = setup();
    if (!pulledAll(state, s)) return;
    std::vector<RawPage> raw;
    for (const auto& page : s.pages) {
        RawPage r;
        for (const auto& item : page.data()) {
            ContentBean note = ContentBean::fromJson(PullReply::toJson(item));
            // Set before the row is made, so the row carries the same user id that the update and
            // delete statements filter on.
            note.userId = kUser;
            // Follows the naming in fetchPages(): "n" ids are already in base.db and become
            // updates, "p" ids are new and become inserts.
            const bool stored = note.uniqueId.startsWith('n');
            (stored ? r.updates : r.inserts).append(note.toDBJson());
            r.ids << note.uniqueId;
            for (const db::Row& row : ContentUtils::setNewTagTableList(note.tags, note.uniqueId, kUser)) {
                r.sides.append(row);
                r.sideTables.push_back("TABLE_BLOCK_TAG");
            }
            for (const db::Row& row : ContentUtils::updataFileNoteList(note.uniqueId, note.attachment, kUser)) {
                r.sides.append(row);
                r.sideTables.push_back("TABLE_NOTE_FILE");
            }
            QList<QVariantMap> quotes;
            for (const QJsonValue& q : note.blockQuotes) quotes.append(q.toObject().toVariantMap());
            for (const db::Row& row : QuoteRows::setNewQuoteTableList(quotes, kUser)) {
                r.sides.append(row);
                r.sideTables.push_back("TABLE_NOTE_QUOTE");
            }
        }
        raw.push_back(r);
    }
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(s.freshCopy().toUtf8().constData(), &db);
        // As the merge's pages commit (db::Durability::deferred).
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        for (const RawPage& page : raw) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const db::Row& row : page.inserts) {
                runOnce(db, QStringLiteral("INSERT INTO TABLE_NOTE_LIST (%1) VALUES (%2)")
                                .arg(row.keys().join(','), QStringList(row.size(), "?").join(',')),
                        row.values());
            }
            // Takes a copy of the row, because the id is removed from it: the id belongs in the
            // WHERE clause and not among the assigned columns. The remaining values are bound
            // first, then id and user, in the order of the placeholders.
            for (db::Row row : page.updates) {
                const QVariant id = row.take("id");
                QStringList set;
                for (const QString& k : row.keys()) set << k + " = ?";
                runOnce(db, QStringLiteral("UPDATE TABLE_NOTE_LIST SET %1 WHERE id = ? AND userId = ?").arg(set.join(',')),
                        row.values() + QVariantList{id, kUser});
            }
            for (const char* table : {"TABLE_BLOCK_TAG", "TABLE_NOTE_FILE", "TABLE_NOTE_QUOTE"}) {
                // Old side rows are deleted before the page's new ones are inserted; the other way
                // round the new rows would go too. The unary plus on userId keeps SQLite from
                // using an index for that term, which leaves the lookup to unique_id.
                for (const QString& id : page.ids)
                    runOnce(db, QStringLiteral("DELETE FROM %1 WHERE +userId = ? AND unique_id = ?").arg(table), {kUser, id});
            }
            for (int i = 0; i < page.sides.size(); ++i) {
                const db::Row& row = page.sides[i];
                runOnce(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(page.sideTables[size_t(i)], row.keys().join(','), QStringList(row.size(), "?").join(',')),
                        row.values());
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        finalizeAll();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RawSqlitePages)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- the first sync ---------------------------------------------------------

namespace first_sync {

// Counts the calling thread alone, so work done on other threads is not in "cpu_ms". The zero
// point means nothing; callers subtract two readings.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// At 299 a page, 100,000 notes make 335 pages, the last with 134 notes; the brief run's 900 make
// 4, the last with 3.
const int kNotes = bench::sized(100'000, 900);

// Page `page` (0-based) of the account's notes as the service encodes it.
QByteArray pageBody(int page) {
    pk_block_list::PkBlockList reply;
    reply.set_code(100);
    const int first = page * kPageSize;
    // Cuts the last page short. Page 334 starts at 334 * 299 = 99,866 and ends at 100,000.
    const int end = std::min(kNotes, first + kPageSize);
    for (int i = first; i < end; ++i) {
        auto* item = reply.add_data();
        // Zero-padded to six digits, so note 1 is "s000001", the id that the quotes below refer
        // to.
        const std::string id = QStringLiteral("s%1").arg(i, 6, 10, QLatin1Char('0')).toStdString();
        item->set_id(id);
        item->set_content(contentText(QStringLiteral("synced note %1 with a few words of text").arg(i)).toStdString());
        item->add_tags("tag");
        // Every fourth note has a second tag. As i is then a multiple of 4, i % 40 takes ten
        // values, topic0 to topic36: notes 4 and 44 share topic4.
        if (i % 4 == 0) item->add_tags(QStringLiteral("topic%1").arg(i % 40).toStdString());
        item->set_status(1);
        item->set_create_time(1700000000 + i);
        item->set_update_time(1700000000 + i);
        item->set_type(i % 3 == 0 ? 2 : 1);
        if (i % 3 == 0) {
            auto* medium = item->add_attachment();
            medium->set_file_id("f" + id);
            medium->set_filename("IMG_" + id + ".jpg");
            medium->set_filesize(482113);
            medium->set_path("u1/f" + id + "/IMG.jpg");
            medium->set_url("https://cdn.test/u1/f" + id + "/IMG.jpg");
        }
        if (i % 10 == 0) {
            auto* quote = item->add_block_quotes();
            quote->set_unique_id(id);
            // The quoted note is on the first page, so quotes on later pages point to a note that
            // is already stored.
            quote->set_quote_unique_id("s000001");
        }
    }
    reply.set_max_update_time(1700000000 + end);
    const std::string bytes = reply.SerializeAsString();
    // The length is passed explicitly because the encoded message may hold zero bytes, at which a
    // plain C string would end.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// State shared by the two first-sync benchmarks: the encoded pages and a supply of new database
// paths. Building it points PARVOK_HOME and the stored user at its own directory, replacing what
// Setup may have set.
struct World {
    QTemporaryDir dir;
    std::vector<QByteArray> bodies;
    int run = 0;

    World() {
        static int argc = 1;
        static char name[] = "sync_inbound_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        qputenv("QT_LOGGING_RULES", "parvok.*=false");
        qputenv("PARVOK_HOME", dir.path().toUtf8());
        AppStorageUtil::init();
        AppStorageUtil::put(QStringLiteral("userId"), kUser);
        UserInfo user;
        user.userId = kUser;
        UserInfoManager::saveUserInfo(user);
        for (int page = 0; page * kPageSize < kNotes; ++page) bodies.push_back(pageBody(page));
    }
    // An empty database of the client's schema.
    QString freshDatabase() {
        // The counter never goes back, so both benchmarks and all their iterations get a path of
        // their own (first-0.db, first-1.db and so on). No file is made here; opening the path
        // does that.
        const QString path = dir.path() + QStringLiteral("/first-%1.db").arg(run++);
        QFile::remove(path);
        return path;
    }
};

World& world() {
    static World w;
    return w;
}

void BM_FirstSync_ClientPage(benchmark::State& state) {
    World& w = world();
    DBManager& manager = DBManager::instance();
    qint64 stored = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        manager.openAt(w.freshDatabase());
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        // Starts again in each iteration, so the check and the "notes" counter after the loop
        // speak for the last iteration.
        stored = 0;
        for (const QByteArray& body : w.bodies) {
            // As the pull's reply handler decodes it (DioManager::decodePull).
            const auto reply = PullReply::decodeBlockList(body);
            // 100 is the code that pageBody() puts in each reply.
            if (!reply || reply->code() != 100) return state.SkipWithError("a page did not decode");
            const ContentDataUtils::MergeResult merged = ContentDataUtils::saveBDNoteList(PullReply::toContentBeans(*reply));
            if (!merged.committed) return state.SkipWithError("a page was not stored");
            stored += merged.inserted;
            // Run inside the timed loop so that the cost of delivering queued notices counts
            // towards the page that caused them, and they do not pile up until the end.
            QCoreApplication::processEvents();  // the page's change notices
        }
        // One iteration stores the whole account, and the time is divided by the page count, so
        // the reported figure is the mean per page while the database grows from empty to full.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9 / double(w.bodies.size()));
        cpuMs += (threadCpuMs() - cpuStart) / double(w.bodies.size());
        manager.close();
    }
    if (stored != kNotes) state.SkipWithError("not every note was stored");
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["pages"] = double(w.bodies.size());
    state.counters["notes"] = double(stored);
}
BENCHMARK(BM_FirstSync_ClientPage)->UseManualTime()->Iterations(bench::sized(3, 1))->Unit(benchmark::kMillisecond);

// The rows of one page as the merge writes them, by table.
struct RawRows {
    db::Rows notes, links, files, quotes;
};

// Turns one body into rows with the fields that the raw side must fill in itself: the owner, the
// translation flag and the upload state. A body that does not decode gives empty rows, which the
// count at the end of each raw run then reveals.
RawRows rowsOf(const QByteArray& body) {
    RawRows rows;
    const auto reply = PullReply::decodeBlockList(body);
    if (!reply) return rows;
    for (ContentBean note : PullReply::toContentBeans(*reply)) {
        note.userId = kUser;
        note.isTranslationText = ContentDataUtils::isTransTextStatus(note);
        note.isUploadSuccess = UploadStatusType::uploadSuccess;
        rows.notes.append(note.toDBJson());
        rows.links += ContentUtils::setNewTagTableList(note.tags, note.uniqueId, kUser);
        rows.files += ContentUtils::updataFileNoteList(note.uniqueId, note.attachment, kUser);
        QList<QVariantMap> quotes;
        for (const QJsonValue& q : note.blockQuotes) quotes.append(q.toObject().toVariantMap());
        rows.quotes += QuoteRows::setNewQuoteTableList(quotes, kUser);
    }
    return rows;
}

// One prepared statement per table, reused for every row of the run.
class RawTable {
public:
    // The first row of the sample fixes the columns. Without a sample no statement is made, so the
    // sample page needs rows for each table; note 0 provides them, having a tag, an attachment and
    // a quote.
    RawTable(sqlite3* db, const char* table, const db::Rows& sample) {
        if (sample.isEmpty()) return;
        m_columns = sample.first().keys();
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QLatin1String(table), m_columns.join(','), QStringList(m_columns.size(), "?").join(','));
        sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    ~RawTable() { sqlite3_finalize(m_stmt); }
    // Values are bound by position and m_columns is not consulted, so each row must have the
    // sample's keys in the sample's order. The results of the steps are not looked at; the caller
    // counts the stored notes instead.
    void insert(const db::Rows& rows) {
        for (const db::Row& row : rows) {
            bindAll(m_stmt, row.values());
            sqlite3_step(m_stmt);
            sqlite3_reset(m_stmt);
        }
    }

private:
    QStringList m_columns;
    sqlite3_stmt* m_stmt = nullptr;
};

void BM_FirstSync_RawInsert(benchmark::State& state) {
    World& w = world();
    std::vector<RawRows> pages;
    // All rows are made before the loop, so decoding and conversion are not part of the raw
    // figure.
    for (const QByteArray& body : w.bodies) pages.push_back(rowsOf(body));
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = w.freshDatabase();
        // Opened once through the client to create the tables, then closed so that the raw
        // connection has the file to itself.
        DBManager::instance().openAt(path);  // the client's schema and indexes
        DBManager::instance().close();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The synchronous setting belongs to a connection and is not kept in the file, so it is
        // set on each new one. WAL mode, in contrast, is stored in the database file and carries
        // over from the client's open.
        if (state.range(0) == 0) sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        {
            // The tables live in a block of their own: their destructors finalize the statements
            // at its end, within the measured time and before sqlite3_close(), which needs them
            // gone.
            RawTable notes(db, "TABLE_NOTE_LIST", pages.front().notes), links(db, "TABLE_BLOCK_TAG", pages.front().links),
                files(db, "TABLE_NOTE_FILE", pages.front().files), quotes(db, "TABLE_NOTE_QUOTE", pages.front().quotes);
            for (const RawRows& page : pages) {
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                notes.insert(page.notes);
                links.insert(page.links);
                files.insert(page.files);
                quotes.insert(page.quotes);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9 / double(pages.size()));
        cpuMs += (threadCpuMs() - cpuStart) / double(pages.size());
        state.PauseTiming();
        sqlite3_stmt* count = nullptr;
        // A failed insert or commit passes silently above, so this count, taken outside the
        // measured time, is what proves that the run wrote every note.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM TABLE_NOTE_LIST", -1, &count, nullptr);
        sqlite3_step(count);
        const int stored = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
        if (stored != kNotes) return state.SkipWithError("not every raw row was stored");
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_FirstSync_RawInsert)->ArgName("synced")->Arg(0)->Arg(1)->UseManualTime()->Iterations(bench::sized(3, 1))->Unit(benchmark::kMillisecond);

}  // namespace first_sync

}  // namespace
