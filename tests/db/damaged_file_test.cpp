#include "db_fixture.h"
#include "support/event_wait.h"

#include "db/db_recovery.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A database that went bad on disk: it is never written again, it is kept
// aside with its log under a name that says so, a fresh file is made whose
// missing pull time brings every note back from the service, and the notes
// the service may not hold are carried over as far as their rows read.
class DamagedFileTest : public test::DbTest {
protected:
    static constexpr int kInStep = 300;
    static constexpr int kPageSize = 4096;

    void SetUp() override {
        test::DbTest::SetUp();
        DbRecovery::setCarriedNotesCondition(NoteSyncState::inStepSql());
        // The rows the service lacks come first, so that a file cut to half
        // still holds them; the text makes the notes span many pages.
        const QString text(600, QLatin1Char('x'));
        db::Rows notes{
            note("new1", {{"isUploadSuccess", int(UploadStatusType::notUpload)}, {"noteStatus", 1}, {"content", "a"}}),
            note("edit1", {{"isUploadSuccess", int(UploadStatusType::syncFail)}, {"noteStatus", 2}, {"content", "b"}}),
            note("sending1", {{"isUploadSuccess", int(UploadStatusType::uploading)}, {"noteStatus", 1}, {"content", "c"}})};
        for (int i = 0; i < kInStep; ++i)
            notes << note(QStringLiteral("held%1").arg(i), {{"isUploadSuccess", 2}, {"noteStatus", 0}, {"content", text}});
        insertNotes(notes);
        ASSERT_TRUE(manager().insert(DbTables::noteFile, {{"unique_id", "new1"}, {"userId", "u1"}, {"name", "a.png"}}));
        ASSERT_TRUE(manager().insert(DbTables::blockTag, {{"unique_id", "new1"}, {"userId", "u1"}, {"name", "工作"}}));
        ASSERT_TRUE(manager().insert(DbTables::userInfoCatch, {{"userId", "u1"}, {"blckLastUpdataTime", "1711334255"}}));
        manager().close();
    }

    void TearDown() override {
        DbRecovery::setCarriedNotesCondition(QString());
        test::DbTest::TearDown();
    }

    static QByteArray digest(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    void overwrite(qint64 offset, qint64 length) {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        QByteArray bytes(length, 0);
        for (qint64 i = 0; i < length; ++i) bytes[i] = char((i * 7919 + 13) % 251);
        file.write(bytes);
    }

    // Writes one more note into the log only: the log is not checkpointed
    // into the file, as after a crash.
    void leaveCommitInLog() {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &handle), SQLITE_OK);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(handle,
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                               "INSERT INTO TABLE_NOTE_LIST (unique_id, userId, status, isUploadSuccess, noteStatus) "
                               "VALUES ('logged1', 'u1', 1, 0, 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(handle);
        ASSERT_GT(QFileInfo(dbPath() + "-wal").size(), 0);
    }

    QStringList keptNames() const { return QDir(root()).entryList({"test.db.corrupt-*"}, QDir::AllEntries | QDir::System); }

    QStringList storedIds() {
        QStringList ids;
        for (const db::Row& row : rows("SELECT unique_id FROM TABLE_NOTE_LIST ORDER BY auto_id"))
            ids << row.value("unique_id").toString();
        return ids;
    }
};

TEST_F(DamagedFileTest, ABadFileIsKeptAsItWasAndItsUnsentNotesGoIntoAFreshOne) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        QStringList carried;    // the notes the fresh file holds, in order
        QStringList keptFiles;  // suffixes of the kept copy
        bool someMayBeLost = false;  // the cut may take rows, or the schema, with it
    };
    const qint64 size = QFileInfo(dbPath()).size();
    ASSERT_GT(size, 50 * kPageSize);
    const QStringList unsent{"new1", "edit1", "sending1"};
    const QList<Case> cases{
        {"cut to half", [&] { ASSERT_TRUE(QFile::resize(dbPath(), size / 2)); }, unsent, {""}, true},
        // The newest pages go: the first rows and the schema stay readable.
        {"its last pages cut", [&] { ASSERT_TRUE(QFile::resize(dbPath(), size - 8 * kPageSize)); }, unsent, {""}},
        // The notes table's root: no note row reads any more.
        {"page 2 overwritten", [&] { overwrite(kPageSize, kPageSize); }, {}, {""}},
        {"a page in the middle overwritten",
         [&] { overwrite((size / kPageSize / 2) * kPageSize, kPageSize); }, unsent, {""}},
        {"a damaged page with a log not yet in the file",
         [&] {
             leaveCommitInLog();
             overwrite((size / kPageSize / 2) * kPageSize, kPageSize);
         },
         unsent + QStringList{"logged1"}, {"", "-wal", "-shm"}},
    };
    const QString backup = root() + "/sound.db";
    ASSERT_TRUE(QFile::copy(dbPath(), backup));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : keptNames()) QFile::remove(QDir(root()).filePath(name));
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath() + suffix);
        ASSERT_TRUE(QFile::copy(backup, dbPath()));
        c.damage();
        QHash<QString, QByteArray> before;
        for (const QString& suffix : c.keptFiles) before.insert(suffix, digest(dbPath() + suffix));

        ASSERT_TRUE(manager().openAt(dbPath()));
        const DbOpenNotice notice = manager().takeOpenNotice();
        EXPECT_EQ(notice.kind, DbOpenNotice::Kind::keptAside);
        ASSERT_EQ(keptNames().size(), c.keptFiles.size());
        EXPECT_EQ(QFileInfo(notice.keptPath).fileName(), keptNames().value(0));
        // Byte for byte what was found: the check and the carry wrote nothing
        // (the -shm is SQLite's index of the log, rebuilt by any reader).
        for (const QString& suffix : c.keptFiles) {
            if (suffix != "-shm") {
                EXPECT_EQ(digest(notice.keptPath + suffix), before.value(suffix)) << suffix.toStdString();
            }
        }
        const QStringList carried = storedIds();
        if (c.someMayBeLost) {
            for (const QString& id : carried) EXPECT_TRUE(c.carried.contains(id)) << id.toStdString();
        } else {
            EXPECT_EQ(carried, c.carried);
        }
        // No pull time: the next pull asks for everything.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_USERINFO_CATCH"), 0);
        const int withNew1 = carried.contains("new1") ? 1 : 0;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_FILE WHERE unique_id = 'new1'"), withNew1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_BLOCK_TAG WHERE unique_id = 'new1'"), withNew1);
        if (carried.contains("edit1")) {
            // Their sync states come along, so the replays send them.
            EXPECT_EQ(scalar("SELECT isUploadSuccess FROM TABLE_NOTE_LIST WHERE unique_id = 'edit1'"),
                      int(UploadStatusType::syncFail));
        }
        EXPECT_EQ(notice.carriedNotes, carried.size());
        EXPECT_TRUE(notice.message().contains(QDir::toNativeSeparators(notice.keptPath))) << notice.message().toStdString();
        EXPECT_TRUE(notice.message().contains(QStringLiteral("已损坏")));
        // The fresh file works.
        EXPECT_TRUE(manager().insert(DbTables::noteList, note("after")));
        manager().close();
    }
}

// At start-up the file is checked on a thread of its own while the window
// is built. Until the check answers nothing opens the file: the work queued
// for the answer runs after it, and a write made before it waits for it, so
// a damaged file is still set aside, byte for byte as found, before
// anything is written.
TEST_F(DamagedFileTest, ACheckRunAheadAnswersBeforeTheFileIsOpenedOrWritten) {
    struct Case {
        const char* name;
        bool damaged;
        bool writeBeforeTheAnswer;
    };
    const Case cases[] = {
        {"damaged, the queued work waits", true, false},
        {"damaged, a write before the answer", true, true},
        {"sound, the queued work waits", false, false},
        {"sound, a write before the answer", false, true},
    };
    const qint64 size = QFileInfo(dbPath()).size();
    const QString backup = root() + "/sound.db";
    ASSERT_TRUE(QFile::copy(dbPath(), backup));
    const QStringList unsent{"new1", "edit1", "sending1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : keptNames()) QFile::remove(QDir(root()).filePath(name));
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath() + suffix);
        ASSERT_TRUE(QFile::copy(backup, dbPath()));
        if (c.damaged) overwrite((size / kPageSize / 2) * kPageSize, kPageSize);
        const QByteArray found = digest(dbPath());

        QObject context;
        bool queuedRan = false;
        bool openWhenRun = false;
        manager().checkAhead(dbPath());
        manager().whenChecked(&context, [&] {
            queuedRan = true;
            openWhenRun = manager().isOpen();
        });
        EXPECT_FALSE(manager().isOpen());
        EXPECT_FALSE(queuedRan) << "the queued work ran before the answer";
        if (c.writeBeforeTheAnswer) EXPECT_TRUE(manager().insert(DbTables::noteList, note("early")));
        ASSERT_TRUE(test::waitForEvents([&] { return queuedRan; }, 60'000));
        EXPECT_TRUE(openWhenRun);
        EXPECT_FALSE(manager().isCheckingAhead());

        const DbOpenNotice notice = manager().takeOpenNotice();
        const QStringList ids = storedIds();
        if (c.damaged) {
            EXPECT_EQ(notice.kind, DbOpenNotice::Kind::keptAside);
            EXPECT_EQ(digest(notice.keptPath), found) << "the damaged file was written";
            EXPECT_EQ(ids, c.writeBeforeTheAnswer ? unsent + QStringList{"early"} : unsent);
        } else {
            EXPECT_EQ(notice.kind, DbOpenNotice::Kind::none);
            EXPECT_TRUE(keptNames().isEmpty());
            EXPECT_EQ(ids.size(), kInStep + 3 + (c.writeBeforeTheAnswer ? 1 : 0));
        }
        manager().close();
    }
}

TEST_F(DamagedFileTest, AFolderInTheFilesPlaceIsMovedAsideWhole) {
    ASSERT_TRUE(QFile::remove(dbPath()));
    ASSERT_TRUE(QDir().mkpath(dbPath() + "/inside"));
    ASSERT_TRUE(manager().openAt(dbPath()));
    const DbOpenNotice notice = manager().takeOpenNotice();
    EXPECT_EQ(notice.kind, DbOpenNotice::Kind::keptAside);
    EXPECT_TRUE(QFileInfo(notice.keptPath + "/inside").isDir());
    EXPECT_TRUE(QFileInfo(dbPath()).isFile());
    EXPECT_TRUE(manager().insert(DbTables::noteList, note("after")));
}

// A log whose file is gone holds pages of that file, which a new file would
// take for its own: it goes aside, and the new file starts clean.
TEST_F(DamagedFileTest, ALogLeftWithoutItsFileIsSetAside) {
    leaveCommitInLog();
    const QByteArray log = digest(dbPath() + "-wal");
    ASSERT_TRUE(QFile::remove(dbPath()));
    QFile::remove(dbPath() + "-shm");
    ASSERT_TRUE(manager().openAt(dbPath()));
    const DbOpenNotice notice = manager().takeOpenNotice();
    EXPECT_EQ(notice.kind, DbOpenNotice::Kind::keptAside);
    EXPECT_EQ(digest(notice.keptPath), log);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST"), 0);
    EXPECT_TRUE(manager().insert(DbTables::noteList, note("after")));
}

// SQLite takes an empty file for a new database: nothing to keep, nothing
// to say, and the pull time is gone with the rest, so everything comes back.
TEST_F(DamagedFileTest, AnEmptyFileIsANewDatabaseThatPullsEverything) {
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(dbPath() + suffix);
    ASSERT_TRUE(QFile::resize(dbPath(), 0));
    ASSERT_TRUE(manager().openAt(dbPath()));
    EXPECT_EQ(manager().takeOpenNotice().kind, DbOpenNotice::Kind::none);
    EXPECT_TRUE(keptNames().isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_USERINFO_CATCH"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST"), 0);
}

TEST_F(DamagedFileTest, ASoundFileOpensAsItIs) {
    ASSERT_TRUE(manager().openAt(dbPath()));
    EXPECT_EQ(manager().takeOpenNotice().kind, DbOpenNotice::Kind::none);
    EXPECT_TRUE(keptNames().isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST"), kInStep + 3);
}

// A file that can neither be written nor moved (immutable): nothing is
// opened, nothing pretends to store, and the user is told where it is.
TEST_F(DamagedFileTest, AFileThatCanBeNeitherWrittenNorMovedIsNotUsed) {
    const QByteArray before = digest(dbPath());
    const auto chattr = [this](const char* flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QString::fromLatin1(flag), dbPath()}) == 0;
    };
    if (!chattr("+i")) GTEST_SKIP() << "chattr +i is not available here";
    struct Undo {
        std::function<void()> run;
        ~Undo() { run(); }
    } undo{[&] { chattr("-i"); }};
    EXPECT_FALSE(manager().openAt(dbPath()));
    EXPECT_FALSE(manager().isOpen());
    const DbOpenNotice notice = manager().takeOpenNotice();
    EXPECT_EQ(notice.kind, DbOpenNotice::Kind::unusable);
    EXPECT_TRUE(notice.message().contains(QDir::toNativeSeparators(dbPath())));
    EXPECT_TRUE(notice.message().contains(QStringLiteral("无法写入")));
    EXPECT_TRUE(keptNames().isEmpty());
    // Asked again (every database call asks), it is not looked at again.
    EXPECT_FALSE(manager().openAt(dbPath()));
    EXPECT_EQ(manager().takeOpenNotice().kind, DbOpenNotice::Kind::none);
    chattr("-i");
    EXPECT_EQ(digest(dbPath()), before);
}

}  // namespace
