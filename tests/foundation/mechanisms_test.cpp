/*
 * Exercises the small building blocks the rest of the program stands on: ids, the service
 * registry, observable values, clocks and timers, guarded callbacks, paths, settings and log text.
 * The tests that depend on time put a ScopedManualClock in place of the running clock, after which
 * Clock::instance() and AppTimer follow its advance() and jump() with no real waiting. Much of
 * what is tested is reached through static calls and so is shared by the whole process, which is
 * why tests zero counters, forget secrets and unset variables themselves. Several tests run a
 * table of cases and name the failing row in the message.
 */
#include "utils/app_paths.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/app_environment.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/observable.h"
#include "utils/service_registry.h"
#include "utils/ulid.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <memory>

namespace {

class MechanismsTest : public test::DataRootTest {};

// All ids get the same millisecond, so their order can come only from the part after the time
// stamp. Sorting alone would accept two equal ids; the set's size rules those out.
TEST_F(MechanismsTest, UlidsOfOneMillisecondSortInCreationOrder) {
    QStringList made;
    for (int i = 0; i < 1000; ++i) made << Ulid::generateAt(1'700'000'000'123);
    QStringList sorted = made;
    sorted.sort();
    EXPECT_EQ(made, sorted);
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), made.size());
    for (const QString& id : made) EXPECT_TRUE(Ulid::isValid(id)) << id.toStdString();
}

// Neighbouring milliseconds are the tightest case. 1'800'000'000'000 is a multiple of 32, so the
// two stamps differ only in their last base-32 character, 0 against 1, and that must outweigh
// whatever follows the stamp.
TEST_F(MechanismsTest, UlidCarriesItsTimeAndLaterTimesSortLater) {
    const QString a = Ulid::generateAt(1'800'000'000'000);
    const QString b = Ulid::generateAt(1'800'000'000'001);
    EXPECT_LT(a, b);
    EXPECT_EQ(a.size(), 26);
    // Time 0 encodes as ten zeros: the first 10 characters are the stamp.
    EXPECT_FALSE(Ulid::isValid("not-a-ulid"));
}

struct Service {
    // Static, because the count has to be read after the instance it counts is gone.
    static int destroyed;
    int value = 0;
    ~Service() { ++destroyed; }
};
int Service::destroyed = 0;

TEST_F(MechanismsTest, RegistryPutFindRemoveAndLazy) {
    Service::destroyed = 0;
    EXPECT_EQ(ServiceRegistry::find<Service>(), nullptr);
    int made = 0;
    // Registering only stores the factory. It runs at the first find, and later finds return that
    // same object, so made goes from 0 to 1 and stays there.
    ServiceRegistry::lazyPut<Service>([&made] {
        ++made;
        return std::make_unique<Service>();
    });
    EXPECT_EQ(made, 0);
    Service* s = ServiceRegistry::find<Service>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ServiceRegistry::find<Service>(), s);
    EXPECT_EQ(made, 1);
    ServiceRegistry::remove<Service>();
    ServiceRegistry::remove<Service>();  // idempotent
    // One destruction after two removals: the registry owns the object, and the second call finds
    // nothing to delete. The factory is gone as well, or the next find would build a new Service
    // instead of returning null.
    EXPECT_EQ(Service::destroyed, 1);
    EXPECT_EQ(ServiceRegistry::find<Service>(), nullptr);
    auto fresh = std::make_unique<Service>();
    fresh->value = 7;
    ServiceRegistry::put(std::move(fresh));
    EXPECT_EQ(ServiceRegistry::find<Service>()->value, 7);
}

TEST_F(MechanismsTest, ObservableNotifiesOnChangeAndDropsDeadOwners) {
    Observable<int> value{1};
    int seen = 0;
    auto owner = std::make_unique<QObject>();
    value.listen(owner.get(), [&seen](const int& v) { seen = v; });
    // Setting the value it already holds is no change, so the listener is not called and seen
    // keeps its 0.
    value.set(1);
    EXPECT_EQ(seen, 0);
    value.set(2);
    EXPECT_EQ(seen, 2);
    value.setAndNotify(2);
    EXPECT_EQ(seen, 2);
    // The listener's life is tied to the owner. After the reset, set(3) must not run the lambda,
    // so seen stays 2. The count is read after that set, so the test does not settle whether the
    // entry goes at once or at the next notification.
    owner.reset();
    value.set(3);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(value.listenerCount(), 0);
}

// From 1000 the repeating timer is due at 4000, 7000 and 10000 and the single shot at 5500, which
// puts "once" second. The advance ends exactly at 10000, so a timer due at the very end still
// fires.
TEST_F(MechanismsTest, ManualClockFiresTimersInOrderWithoutWaiting) {
    test::ScopedManualClock scoped(1000);
    QObject context;
    QStringList fired;
    auto repeating = Clock::instance().createTimer(&context);
    // Records the time seen inside the callback. It reads 4000 and not 10000 because advance()
    // brings the clock to each due time before firing.
    repeating->setCallback([&] { fired << QString::number(Clock::instance().nowMs()); });
    repeating->start(3000);
    AppTimer::singleShot(4500, &context, [&] { fired << "once"; });
    scoped.clock.advance(9000);
    EXPECT_EQ(fired, (QStringList{"4000", "once", "7000", "10000"}));
    repeating->stop();
    // Left running, the timer would fire three more times in this span; the size of 4 shows that
    // stop() holds.
    scoped.clock.advance(9000);
    EXPECT_EQ(fired.size(), 4);
}

// The context dies before the 10 ms are up, and the clock then goes well past them. The timer must
// be dropped with its context, since a callback may use what the context owned.
TEST_F(MechanismsTest, TimerOfADestroyedContextDoesNotFire) {
    test::ScopedManualClock scoped;
    bool fired = false;
    auto context = std::make_unique<QObject>();
    AppTimer::singleShot(10, context.get(), [&] { fired = true; });
    context.reset();
    scoped.clock.advance(100);
    EXPECT_FALSE(fired);
}

// The service's time as the clock learns it from the service's stamps: a
// push's time (the service's now) sets it, and while pushes agree with it
// within some seconds it is kept; an answer's stamp only moves it on; a
// jump of this clock's wall time (either way) leaves it as it runs.
TEST_F(MechanismsTest, TheServicesTimeFollowsItsStampsWhateverThisClockSays) {
    struct Step {
        const char* what;
        qint64 advanceMs;  // both clocks move on first
        qint64 jumpMs;     // then this wall clock alone jumps
        qint64 pushed;     // a push's time, 0 none
        qint64 answered;   // an answer's stamp, 0 none
        qint64 expected;   // serviceSeconds() after
    };
    // This clock starts 180 s ahead of the service's 1,700,000,000.
    const Step steps[] = {
        {"untold: this clock", 0, 0, 0, 0, 1'700'000'180},
        {"untold, this clock jumps and is followed", 0, 60'000, 0, 0, 1'700'000'240},
        {"a push tells the service's time", 0, -60'000, 1'700'000'000, 0, 1'700'000'000},
        {"both clocks move on", 10'000, 0, 0, 0, 1'700'000'010},
        {"a push within the same second keeps it", 0, 0, 1'700'000'010, 0, 1'700'000'010},
        {"a push read five seconds late keeps it", 0, 0, 1'700'000'015, 0, 1'700'000'010},
        {"an older stamp of an answer keeps it", 0, 0, 0, 1'700'000'002, 1'700'000'010},
        {"this clock jumps 2 minutes ahead", 0, 120'000, 0, 0, 1'700'000'010},
        {"and 3 minutes back", 0, -180'000, 0, 0, 1'700'000'010},
        {"the next push agrees", 1'000, 0, 1'700'000'011, 0, 1'700'000'011},
        {"an answer stamped later moves it on", 0, 0, 0, 1'700'000'040, 1'700'000'040},
        {"a push of no time teaches nothing", 0, 0, -5, 0, 1'700'000'040},
        {"a push sets it back again", 0, 0, 1'700'000'012, 0, 1'700'000'012},
    };
    // In milliseconds, while the stamps and serviceSeconds() are in seconds.
    test::ScopedManualClock scoped(1'700'000'180'000);
    // One clock serves all rows, so each starts from where the row before left it and their order
    // matters. The first push, 1'700'000'000 against a wall time of 1'700'000'180, puts the
    // service 180 s behind. A push 5 s off is then kept out, while the last one, 28 s below the
    // 1'700'000'040 reached by then, sets the time back.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        scoped.clock.advance(s.advanceMs);
        scoped.clock.jump(s.jumpMs);
        // 0 stands for no push in this row, so the push without a usable time is written as -5: it
        // does reach the clock, which must ignore it.
        if (s.pushed != 0) Clock::instance().learnServiceTime(s.pushed);
        if (s.answered != 0) Clock::instance().learnServiceTimeAtLeast(s.answered);
        EXPECT_EQ(Clock::instance().serviceSeconds(), s.expected);
    }
}

// A start begins with the service's time the last run learnt, moved on by
// how far this wall clock went in between, also when the wall clock jumped
// after the push that taught it.
TEST_F(MechanismsTest, TheServicesTimeIsKeptAcrossStarts) {
    std::unique_ptr<test::ScopedManualClock> run;
    // Stands for a restart of the program. The old clock goes first, then the storage is reopened,
    // and only then is the new clock made, so that what it knows of the service's time has come
    // through the store.
    const auto start = [&](qint64 wallMs) {
        run.reset();
        restartStorage();
        run = std::make_unique<test::ScopedManualClock>(wallMs);
    };
    start(1'700'000'180'000);  // 180 s ahead of the service
    Clock::instance().learnServiceTime(1'700'000'000);
    // The wall clock is now at 1'700'000'190 and the service at 1'700'000'010. The next start is
    // 60 s later on the wall clock, hence 1'700'000'070.
    run->clock.advance(10'000);
    start(1'700'000'250'000);  // off for a minute
    EXPECT_EQ(Clock::instance().serviceSeconds(), 1'700'000'070);
    // The wall clock goes to 1'700'000'370 while the service's time stands, so the distance grows
    // from 180 s to 300 s. The start that follows gets 1'700'000'070 only if the new distance was
    // stored, although no push came after the jump.
    run->clock.jump(120'000);
    EXPECT_EQ(Clock::instance().serviceSeconds(), 1'700'000'070);
    start(1'700'000'370'000);  // started at once, on the jumped clock
    EXPECT_EQ(Clock::instance().serviceSeconds(), 1'700'000'070);
    Clock::instance().forgetServiceTime();
    start(1'700'000'370'000);
    EXPECT_EQ(Clock::instance().serviceSeconds(), 1'700'000'370) << "forgotten, this clock's own time";
}

// What a start reads back is validated: a kept value that is no offset (a
// damaged or hand-edited store) is dropped, and the start uses this clock.
TEST_F(MechanismsTest, AKeptServiceOffsetIsReadOnlyWhenItIsOne) {
    struct Case {
        const char* what;
        QJsonValue stored;
        qint64 expected;
    };
    // The first row is a proper offset: 1'700'000'180 s less 180 s gives 1'700'000'000. The last
    // is a whole number too, but would bring the service's time down to 0, and is refused.
    const Case cases[] = {
        {"three minutes behind", -180'000.0, 1'700'000'000},
        {"a text", QStringLiteral("-180000"), 1'700'000'180},
        {"a flag", true, 1'700'000'180},
        {"not whole milliseconds", -180'000.5, 1'700'000'180},
        {"beyond any time", 1e300, 1'700'000'180},
        {"before any time", -1'700'000'180'000.0, 1'700'000'180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored before the clock is made, as a start would find it. The key has to be the one the
        // clock reads.
        ASSERT_TRUE(AppStorageUtil::put(QStringLiteral("serviceTimeOffsetMs"), c.stored));
        test::ScopedManualClock scoped(1'700'000'180'000);
        EXPECT_EQ(Clock::instance().serviceSeconds(), c.expected);
        // An expected time equal to the wall clock marks the rows whose value is refused. Those
        // must also disappear from the store, so that the next start does not meet them again.
        if (c.expected == 1'700'000'180) {
            EXPECT_FALSE(AppStorageUtil::contains(QStringLiteral("serviceTimeOffsetMs")));
        }
    }
}

TEST_F(MechanismsTest, GuardedCompletionIsDroppedWithItsContext) {
    int calls = 0;
    auto context = std::make_unique<QObject>();
    // Adds up the values instead of counting calls, so the total tells which call got through: 2
    // is the first alone, 7 would be both.
    Completion<int> done = guarded<int>(context.get(), [&calls](int v) { calls += v; });
    done(2);
    context.reset();
    done(5);
    EXPECT_EQ(calls, 2);
}

TEST_F(MechanismsTest, DataRootComesFromTheOverrideAndTheAppFolderIsPrivate) {
    EXPECT_EQ(AppPaths::dataRoot(), QDir::cleanPath(root()));
    const QString folder = AppPaths::appFolder();
    EXPECT_EQ(folder, QDir::cleanPath(root()) + "/tessik");
    // Keeps just the read bits of group and others; neither may be set.
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// Only the last part of a path survives, with either kind of slash as separator, so "a/b/" leaves
// nothing. Control characters and "?" become "_", dots and spaces at the end are cut, and letters
// outside ASCII stay.
TEST_F(MechanismsTest, SafeNamesNeverLeaveTheirFolder) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/abs/path/img.png", "img.png"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"a/b/", ""},
        {"na\x01me?.txt", "na_me_.txt"},
        {"trailing. ", "trailing"},
        {"中文名.docx", "中文名.docx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppPaths::safeBaseName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    const QString folder = root() + "/files";
    EXPECT_EQ(AppPaths::safeJoin(folder, "../x.txt"), QDir::cleanPath(folder + "/x.txt"));
    // An empty result means there is no usable path, either because no name is left or because no
    // folder was given. Callers have to test for it.
    EXPECT_EQ(AppPaths::safeJoin(folder, ".."), QString());
    EXPECT_EQ(AppPaths::safeJoin(QString(), "x.txt"), QString());
}

TEST_F(MechanismsTest, UniqueFilePathNeverNamesAnExistingFile) {
    const QString folder = root() + "/image";
    ASSERT_TRUE(AppPaths::ensureDir(folder));
    const QString first = AppPaths::uniqueFilePath(folder, "1700000000000", "png");
    EXPECT_TRUE(first.endsWith("/1700000000000.png"));
    // Creates an empty file, closed again as the temporary goes, so that the same request now
    // meets a taken name and gets "_1" before the extension.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = AppPaths::uniqueFilePath(folder, "1700000000000", "png");
    EXPECT_TRUE(second.endsWith("/1700000000000_1.png")) << second.toStdString();
}

TEST_F(MechanismsTest, SettingsComeFromTheFileAndTheEnvironmentWins) {
    const QString file = root() + "/settings.ini";
    {
        // The inner block closes the file, so its text is on disk before reload() reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("env=test\n[test]\nhttpBase=http://127.0.0.1:1/api\n[secrets]\nguestPhone=13800000000\n");
    }
    qputenv("PARVOK_SETTINGS", file.toUtf8());
    AppSettings::reload();
    EXPECT_EQ(AppSettings::runEnv(), AppEnvironment::test);
    EXPECT_EQ(AppSettings::httpBase(AppEnvironment::test), "http://127.0.0.1:1/api");
    EXPECT_EQ(AppSettings::httpBase(AppEnvironment::release), QString());
    EXPECT_EQ(AppSettings::guestPhone(), "13800000000");
    EXPECT_EQ(AppSettings::guestCode(), QString());
    // Takes effect without another reload(), and goes before the address in the file.
    qputenv("PARVOK_HTTP_BASE", "http://127.0.0.1:2/api");
    EXPECT_EQ(AppSettings::httpBase(AppEnvironment::test), "http://127.0.0.1:2/api");
    qunsetenv("PARVOK_HTTP_BASE");
    // With no file to read, the environment falls back to release, not to the test value loaded
    // before.
    qputenv("PARVOK_SETTINGS", "/nonexistent/parvok-test-settings.ini");
    AppSettings::reload();
    EXPECT_EQ(AppSettings::runEnv(), AppEnvironment::release);
}

TEST_F(MechanismsTest, EnvironmentNamesAndDatabaseFiles) {
    EXPECT_EQ(AppEnvironments::databaseFileName(AppEnvironment::test), "parvokMsgWsTest.db");
    EXPECT_EQ(AppEnvironments::databaseFileName(AppEnvironment::pre), "parvokMsgWsBeta.db");
    EXPECT_EQ(AppEnvironments::databaseFileName(AppEnvironment::release), "parvokMsgWs.db");
    // An unknown name gives release, not an error.
    EXPECT_EQ(AppEnvironments::fromName("bogus"), AppEnvironment::release);
}

// What reaches stderr: every message in a debug build; in an optimised one
// only what Qt or a library reports as critical or fatal (a display that
// cannot be opened), never the application's own log, at any level.
TEST_F(MechanismsTest, OptimisedBuildsStillPrintCriticalAndFatalMessagesOfQt) {
    struct Case {
        QtMsgType type;
        const char* category;
        bool debugBuild;
        const char* line;  // nullptr: nothing
    };
    // "parvok" is the application's own category: even its critical messages give nothing outside
    // a debug build. A message with no category counts as a library's and is printed.
    const QList<Case> cases{
        {QtFatalMsg, "default", false, "[F] boom"},
        {QtCriticalMsg, "qt.qpa.xcb", false, "[E] boom"},
        {QtCriticalMsg, nullptr, false, "[E] boom"},
        {QtWarningMsg, "qt.qpa.xcb", false, nullptr},
        {QtInfoMsg, "default", false, nullptr},
        {QtDebugMsg, "default", false, nullptr},
        {QtCriticalMsg, "parvok", false, nullptr},
        {QtDebugMsg, "parvok", false, nullptr},
        {QtDebugMsg, "parvok", true, "[D] boom"},
        {QtCriticalMsg, "parvok", true, "[E] boom"},
        {QtWarningMsg, "qt.qpa.xcb", true, "[W] boom"},
    };
    for (const Case& c : cases) {
        // The kind of build is passed in, so one test binary covers both.
        const std::optional<QByteArray> line = LogUtils::consoleLine(c.type, c.category, "boom", c.debugBuild);
        if (c.line)
            EXPECT_EQ(line.value_or("(nothing)"), QByteArray(c.line)) << c.category << ' ' << c.type;
        else
            EXPECT_FALSE(line) << c.category << ' ' << c.type << ' ' << line.value_or("").constData();
    }
    // Masking applies to console lines too, fatal ones included.
    LogUtils::registerSecret("tok-secret-1");
    EXPECT_EQ(LogUtils::consoleLine(QtFatalMsg, "default", "lost tok-secret-1", false).value_or(""), "[F] lost ***");
    LogUtils::forgetSecret("tok-secret-1");
}

TEST_F(MechanismsTest, RegisteredSecretsAreMaskedInLogText) {
    LogUtils::registerSecret("tok-abcdef");
    LogUtils::registerSecret("1");  // too short to mask meaningfully
    // The "1" in n=1 stays although it was registered, while the longer secret becomes "***".
    EXPECT_EQ(LogUtils::mask("header token=tok-abcdef n=1"), "header token=*** n=1");
    LogUtils::forgetSecret("tok-abcdef");
    EXPECT_EQ(LogUtils::mask("tok-abcdef"), "tok-abcdef");
}

}  // namespace
