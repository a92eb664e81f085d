// Where the single-instance channel may live, and whom a second start talks to.
#include "platform/local_channel.h"
#include "platform/single_instance.h"
#include "support/test_env.h"
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using LocalChannel::FolderFacts;

TEST(PrivateFolder, OnlyAFolderOfOursThatNobodyElseCanEnter) {
    const quint64 us = 1000;
    const struct {
        const char* name;
        FolderFacts facts;
        bool accepted;
    } cases[] = {
        {"ours, 0700", {true, true, false, us, 0700}, true},
        {"missing", {false, false, false, 0, 0}, false},
        {"another user's", {true, true, false, 1001, 0700}, false},
        {"root's", {true, true, false, 0, 0700}, false},
        {"a link to a folder", {true, false, true, us, 0777}, false},
        {"a file", {true, false, false, us, 0600}, false},
        {"group may enter", {true, true, false, us, 0710}, false},
        {"others may list", {true, true, false, us, 0704}, false},
        {"the usual 0755", {true, true, false, us, 0755}, false},
        {"shared and sticky", {true, true, false, us, 01777}, false},
        {"not writable by its owner", {true, true, false, us, 0500}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalChannel::folderProblem(c.facts, us).isEmpty(), c.accepted)
            << c.name << ": " << qPrintable(LocalChannel::folderProblem(c.facts, us));
}

TEST(PeerCheck, OnlyAKnownPeerOfOurOwnUser) {
    EXPECT_TRUE(LocalChannel::isOwnerPeer(1000, 1000));
    EXPECT_FALSE(LocalChannel::isOwnerPeer(1001, 1000));
    EXPECT_FALSE(LocalChannel::isOwnerPeer(0, 1000)) << "not even root's";
    EXPECT_FALSE(LocalChannel::isOwnerPeer(std::nullopt, 1000)) << "an unreadable peer is a stranger";
    EXPECT_FALSE(LocalChannel::isOwnerPeer(1000, std::nullopt));
}

#ifdef Q_OS_UNIX

class PrivateChannelTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_tmp = qgetenv("TMPDIR");
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    }
    void TearDown() override {
        restore("XDG_RUNTIME_DIR", m_hadRuntime, m_runtime);
        restore("TMPDIR", m_hadTmp, m_tmp);
        qputenv("PARVOK_HOME", root().toUtf8());
        QFile::setPermissions(AppPaths::appFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test::DataRootTest::TearDown();
    }
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had) qputenv(name, value);
        else qunsetenv(name);
    }
    // A data root whose application folder is too deep for a socket path, so
    // the channel goes to the user's runtime folder.
    void useDeepDataRoot() {
        const QString deep = root() + QLatin1Char('/') + QString(90, QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkpath(deep));
        qputenv("PARVOK_HOME", deep.toUtf8());
    }
    static void setMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path), mode), 0); }

private:
    QByteArray m_runtime, m_tmp;
    bool m_hadRuntime = false, m_hadTmp = false;
};

// The application folder is made owner-only whenever the client asks for it,
// so a folder loosened from outside is tightened before the channel is made
// there; one that belongs to somebody else cannot be tightened and is refused.
TEST_F(PrivateChannelTest, AnApplicationFolderOpenToOthersIsTightenedAndOneOfAnotherOwnerRefused) {
    const QString folder = AppPaths::appFolder();
    EXPECT_EQ(QFileInfo(WindowsSingleInstance::serverName()).absolutePath(), folder);

    setMode(folder, 0755);
    EXPECT_EQ(QFileInfo(WindowsSingleInstance::serverName()).absolutePath(), folder);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ExeOther | QFile::ReadOther | QFile::ExeGroup), 0)
        << "the folder was made owner-only before use";

    if (geteuid() == 0) {  // another owner can only be made by root
        ASSERT_EQ(::chown(QFile::encodeName(folder), 65534, 65534), 0);
        EXPECT_TRUE(WindowsSingleInstance::serverName().isEmpty()) << "a folder of another user";
        WindowsSingleInstance instance;
        EXPECT_EQ(instance.ensureSingleInstance({"--open"}), WindowsSingleInstance::Result::failed);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("cn.iparvok.*")}, QDir::System | QDir::Files).isEmpty())
            << "nothing listens there";
        ASSERT_EQ(::chown(QFile::encodeName(folder), 0, 0), 0);
    }
}

TEST_F(PrivateChannelTest, TooDeepAFolderUsesTheRuntimeFolderOnlyWhenItIsPrivate) {
    useDeepDataRoot();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    setMode(runtime.path(), 0700);
    const QString name = WindowsSingleInstance::serverName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), runtime.path());
    WindowsSingleInstance first;
    ASSERT_EQ(first.ensureSingleInstance({}), WindowsSingleInstance::Result::first);
    WindowsSingleInstance second;
    EXPECT_EQ(second.ensureSingleInstance({"a"}), WindowsSingleInstance::Result::handedOver);

    setMode(runtime.path(), 0777);
    EXPECT_TRUE(WindowsSingleInstance::serverName().isEmpty()) << "never a folder others may write to";
}

// When no private channel can be made (here: a runtime folder open to all),
// the lock on the data folder still keeps a second instance off the
// database and the store: the first runs alone, the second is told to stop.
// Once the first is gone, the next start runs.
TEST_F(PrivateChannelTest, WithoutAChannelTheLockStillKeepsASecondInstanceOff) {
    useDeepDataRoot();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    setMode(runtime.path(), 0777);
    ASSERT_TRUE(WindowsSingleInstance::serverName().isEmpty());
    {
        WindowsSingleInstance first;
        ASSERT_EQ(first.ensureSingleInstance({}), WindowsSingleInstance::Result::failed) << "runs, holding the lock";
        WindowsSingleInstance second;
        EXPECT_EQ(second.ensureSingleInstance({"--open"}), WindowsSingleInstance::Result::unreachable);
        EXPECT_TRUE(QFile::exists(AppPaths::appFolder() + QStringLiteral("/instance.lock")));
    }
    WindowsSingleInstance next;
    EXPECT_EQ(next.ensureSingleInstance({}), WindowsSingleInstance::Result::failed) << "the lock went with the first";
}

TEST_F(PrivateChannelTest, WithoutARuntimeFolderAnOwnerOnlyFolderInTheTemporaryFolder) {
    useDeepDataRoot();
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    setMode(shared.path(), 01777);
    qputenv("TMPDIR", shared.path().toUtf8());
    const QString own = shared.path() + QStringLiteral("/parvok-") + QString::number(getuid());

    // Someone made the folder first, open to all: refused, and left alone.
    ASSERT_EQ(::mkdir(QFile::encodeName(own), 0700), 0);
    setMode(own, 0777);
    EXPECT_TRUE(WindowsSingleInstance::serverName().isEmpty());
    EXPECT_EQ(QFileInfo(own).permissions() & QFile::WriteOther, QFile::WriteOther);
    ASSERT_TRUE(QDir(own).removeRecursively());

    // Made by us: owner-only, and the channel goes inside it.
    const QString name = WindowsSingleInstance::serverName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(QFileInfo(name).absolutePath(), own);
    EXPECT_TRUE(LocalChannel::privateFolderProblem(own).isEmpty());

    // A link put in its place is not followed.
    ASSERT_TRUE(QDir(own).removeRecursively());
    QTemporaryDir elsewhere;
    setMode(elsewhere.path(), 0700);
    ASSERT_TRUE(QFile::link(elsewhere.path(), own));
    EXPECT_TRUE(WindowsSingleInstance::serverName().isEmpty());
}

TEST_F(PrivateChannelTest, BothEndsSeeTheirPeerAsOurUser) {
    QLocalServer server;
    const QString name = LocalChannel::address(QStringLiteral("peer-test"));
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(server.listen(name));
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(1000));
    ASSERT_TRUE(server.waitForNewConnection(1000));
    QLocalSocket* accepted = server.nextPendingConnection();
    EXPECT_EQ(LocalChannel::peerUserId(&client), quint64(getuid()));
    EXPECT_EQ(LocalChannel::peerUserId(accepted), quint64(getuid()));
    EXPECT_TRUE(LocalChannel::peerIsOwner(&client));
    QLocalSocket unconnected;
    EXPECT_FALSE(LocalChannel::peerUserId(&unconnected).has_value());
}

// A listener that runs as another user sits where the running instance's
// channel belongs (only root can arrange that): the second start sends it nothing.
TEST_F(PrivateChannelTest, AListenerOfAnotherUserIsNotTalkedTo) {
    if (geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to set up";
    const QString name = WindowsSingleInstance::serverName();
    ASSERT_FALSE(name.isEmpty());
    QLockFile running(AppPaths::appFolder() + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(running.tryLock(0)) << "the lock of the running instance";

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    int ready[2], report[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: this is a copy of a threaded process.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(2);
        // The credentials a client sees are those of the listen() call.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        if (listen(fd, 4) != 0) _exit(4);
        const char one = 1;
        if (write(ready[1], &one, 1) != 1) _exit(5);
        const int conn = accept(fd, nullptr, nullptr);
        long total = 0;
        char buffer[256];
        for (ssize_t n; conn >= 0 && (n = read(conn, buffer, sizeof(buffer))) > 0;) total += n;
        if (write(report[1], &total, sizeof(total)) != ssize_t(sizeof(total))) _exit(6);
        _exit(0);
    }
    close(ready[1]);
    close(report[1]);
    const auto endChild = [&] {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(report[0]);
        QFile::remove(name);
    };
    char started = 0;
    if (read(ready[0], &started, 1) != 1) {
        endChild();
        GTEST_SKIP() << "this system does not let the test run a process as another user";
    }

    WindowsSingleInstance second;
    EXPECT_EQ(second.ensureSingleInstance({"--open", "private"}), WindowsSingleInstance::Result::unreachable);

    // The listener saw the connection end without a byte. (The limit only
    // guards against a hang should the connection never have been made.)
    pollfd wait{report[0], POLLIN, 0};
    long received = -1;
    if (poll(&wait, 1, 5000) == 1) {
        EXPECT_EQ(read(report[0], &received, sizeof(received)), ssize_t(sizeof(received)));
    }
    EXPECT_EQ(received, 0);
    endChild();
}

#endif

}  // namespace
