#include "support/fuzz_env.h"

#include "beans/user_info.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/sqlite_db.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {
namespace {

// Removed at exit (a run that crashed leaves its folder for a look).
std::unique_ptr<QTemporaryDir> g_root;

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void start(App app) {
    static int argc = 1;
    static char name[] = "parvok-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // In memory where the machine has it: the database and the key-value
    // store are written on every input.
    g_root = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                 ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/parvok-fuzz-XXXXXX"))
                 : std::make_unique<QTemporaryDir>();
    if (!g_root->isValid()) {
        std::fprintf(stderr, "fuzz: no temporary folder\n");
        std::abort();
    }
    qputenv("PARVOK_HOME", g_root->path().toUtf8());
    qputenv("PARVOK_SETTINGS", (g_root->path() + QStringLiteral("/settings.ini")).toUtf8());
    switch (app) {
        case App::core: new QCoreApplication(argc, argv); break;
        case App::gui: new QGuiApplication(argc, argv); break;
        case App::widgets: new QApplication(argc, argv); break;
    }
    qInstallMessageHandler(dropMessage);
    AppSettings::reload();
    require(AppStorageUtil::init(), "key-value store opens");
}

QString dataRoot() { return g_root->path(); }

void signIn() {
    AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("u1"));
    UserInfo user;
    user.userId = QStringLiteral("u1");
    user.userName = QStringLiteral("旧名字");
    UserInfoManager::saveUserInfo(user);
}

void openDatabase() {
    signIn();
    // In memory: the same schema and statements as the file, without the
    // journal's file writes and locks, which were most of an input's time
    // (every reset and every handler's write is its own transaction). A crash
    // loses nothing here: each input starts from resetDatabase's rows.
    require(DBManager::instance().openAt(QStringLiteral(":memory:")), "database opens");
}

namespace {

// The rows every input starts from, put back in one transaction.
void putBackRows(db::Connection& c) {
    DBManager& manager = DBManager::instance();
    for (const QString& table : {DbTables::noteList, DbTables::tagList, DbTables::blockTag, DbTables::noteFile,
                                 DbTables::noteQuote, DbTables::searchList})
        c.execute(QStringLiteral("DELETE FROM ") + table);
    const QString content = QStringLiteral(
        R"([{"attributes":{"type":"text"},"insert":"a "},{"attributes":{"type":"tag"},"insert":"#old"}])");
    manager.insertRow(c, DbTables::noteList,
                      {{"id", "n1"}, {"unique_id", "n1"}, {"userId", "u1"}, {"status", 1}, {"type", "2"},
                       {"content", content}, {"attachment", R"([{"id":"f1","name":"old.png","path":"u1/f1.png"}])"},
                       {"create_time", "1690000000"}, {"update_time", 1690000000}, {"is_collect", 0},
                       {"is_todo", 0}, {"isUploadSuccess", "2"}, {"noteStatus", 0}, {"isParse", 1},
                       {"parent_id", ""}});
    manager.insertRow(c, DbTables::tagList,
                      {{"name", "old"}, {"userId", "u1"}, {"update_time", "1690000000"},
                       {"create_time", "1690000000"}, {"status", "0"}, {"action", 0}, {"is_pinned", 0},
                       {"is_deleted", 0}, {"sendState", 2}});
    manager.insertRow(c, DbTables::blockTag,
                      {{"unique_id", "n1"}, {"name", "old"}, {"userId", "u1"}, {"action", 0}, {"status", "0"}});
}

}  // namespace

void resetDatabase() {
    // What an earlier input's stamps taught the clock of the service's time
    // would steer this input's decisions: each starts from the machine's own.
    Clock::instance().forgetServiceTime();
    // Most inputs write nothing (they fail to parse, or name no stored
    // row): SQLite counts every row inserted, changed or deleted on the
    // connection, so an unchanged count means the rows are still the ones
    // put back, and putting them back again would be most of the input's time.
    static sqlite3* cleanHandle = nullptr;
    static sqlite3_int64 cleanChanges = -1;
    db::Connection* c = DBManager::instance().myDB();
    require(c != nullptr, "database open");
    if (c->handle() == cleanHandle && sqlite3_total_changes64(c->handle()) == cleanChanges) return;
    require(DBManager::instance().outsideSql(putBackRows), "the starting rows are put back");
    cleanHandle = c->handle();
    cleanChanges = sqlite3_total_changes64(c->handle());
}

void drainEvents() {
    // A handler may post further work (a queued job, a completion on the
    // next turn); a few turns empty what one input started.
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
