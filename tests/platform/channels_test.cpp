/*
 * Tests how processes of the application talk over local sockets: a second start hands its
 * arguments to the first, and the window manager's channel turns away connections that do not
 * identify themselves properly. Both ends of each connection live in this one process, so the
 * tests keep the event loop turning until the other end has reacted. Table tests beside them cover
 * message decoding, action names and the size of the preview window.
 */
#include "media/window_manager_helper.h"
#include "platform/multi_window_manager.h"
#include "platform/single_instance.h"
#include "support/test_env.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

namespace {

// Runs the event loop until `done` holds; the socket work here is local and
// answers within a few turns.
template <typename F>
bool settle(F done) {
    // Returns false after two seconds, so a reply that never comes fails the test instead of
    // hanging it.
    return QTest::qWaitFor(done, 2000);
}

TEST(SingleInstanceMessage, DecodesOnlyAListOfTexts) {
    EXPECT_EQ(WindowsSingleInstance::decodeMessage(R"(["a","b c"])"), (QStringList{"a", "b c"}));
    // An empty list is a valid message, a start without arguments, and must stay distinct from the
    // missing value given for bad input. One element that is not a text spoils the whole list.
    EXPECT_EQ(WindowsSingleInstance::decodeMessage("[]"), QStringList{});
    for (const char* bad : {"", "{}", "[1]", "[\"a\",null]", "not json", "\"a\""})
        EXPECT_FALSE(WindowsSingleInstance::decodeMessage(bad).has_value()) << bad;
}

class SingleInstanceTest : public test::DataRootTest {};

TEST_F(SingleInstanceTest, FirstListensOwnerOnlyASecondHandsOverAndJunkIsIgnored) {
    // A socket file left behind by a crashed instance does not block the start.
    QFile leftover(WindowsSingleInstance::serverName());
    // Opening for writing creates the file; serverName() serves here as a path in the file system.
    leftover.open(QIODevice::WriteOnly);
    leftover.close();

    WindowsSingleInstance first;
    QList<QStringList> received;
    int activations = 0;
    QObject::connect(&first, &WindowsSingleInstance::activationRequested, [&] { ++activations; });
    ASSERT_EQ(first.ensureSingleInstance({}, [&](const QStringList& args) { received << args; }),
              WindowsSingleInstance::Result::first);
    // The mask keeps just the read and write bits of group and others, and all four must be off.
    // The owner's bits are not examined.
    EXPECT_EQ(QFile::permissions(WindowsSingleInstance::serverName()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    WindowsSingleInstance second;
    EXPECT_EQ(second.ensureSingleInstance({"--open", "笔记"}), WindowsSingleInstance::Result::handedOver);
    // handedOver tells only that the second instance has passed its arguments on; the first still
    // needs turns of the event loop to report them.
    ASSERT_TRUE(settle([&] { return activations == 1; }));
    EXPECT_EQ(received, (QList<QStringList>{{"--open", "笔记"}}));

    QLocalSocket junk;
    junk.connectToServer(WindowsSingleInstance::serverName());
    ASSERT_TRUE(junk.waitForConnected(1000));
    // Well-formed JSON, but an object instead of a list, so it gets past the parser and must be
    // refused for its shape.
    junk.write("{\"not\":\"a list\"}");
    junk.waitForBytesWritten(1000);
    junk.disconnectFromServer();
    ASSERT_TRUE(settle([&] { return junk.state() == QLocalSocket::UnconnectedState; }));
    // The client end being closed does not prove that the server has read the message. These extra
    // turns give a wrong activation time to show up before the count is checked.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1) << "a malformed message does nothing";
}

class MultiWindowTest : public test::DataRootTest {
protected:
    void TearDown() override {
        // The manager is a singleton, so its state would carry over into the next test. It goes
        // before the base fixture's own clean-up, as its channel file lies in the application
        // folder.
        MultiWindowManager::resetInstance();
        test::DataRootTest::TearDown();
    }
};

TEST(MultiWindowParams, JsonAndActionNames) {
    MultiWindowActionParams params;
    params.action = MultiWindowActionType::sendMainInputText;
    params.params = {{"mainContentStr", "hi"}};
    // The parameters sit beside "action" in one flat object, which is why a parameter of that name
    // can replace it.
    EXPECT_EQ(params.toJson(), (QJsonObject{{"action", "sendMainInputText"}, {"mainContentStr", "hi"}}));
    params.params.insert("action", "sendSubWindowActivate");
    EXPECT_EQ(params.toJson().value("action").toString(), "sendSubWindowActivate") << "params win";

    EXPECT_EQ(getWindowActionTypeWithName(""), MultiWindowActionType::none);
    EXPECT_EQ(getWindowActionTypeWithName("nope"), MultiWindowActionType::none);
    EXPECT_EQ(getWindowActionTypeWithName("sendMiniInputAppStorageData"), MultiWindowActionType::sendMiniInputAppStorageData);
    EXPECT_EQ(multiWindowActionTypeName(MultiWindowActionType::sendPhotoViewImageData), "sendPhotoViewImageData");
}

TEST(PreviewWindowSize, FollowsThePictureAndTheScreen) {
    // The picture is scaled, up or down, to fit 80% of the screen with its proportions kept. On
    // 1920 x 1080 that box is 1536 x 864: 4000 x 1000 is bound by width and gives 1536 x 384, 1000
    // x 2000 is bound by height and gives 432 x 864, and 500 x 500 grows to 864 x 864. An empty
    // picture or screen gives 720 x 500.
    struct Case {
        QSizeF screen, picture, expected;
    } cases[] = {
        {{1920, 1080}, {4000, 1000}, {1536, 384}},
        {{1920, 1080}, {1000, 2000}, {432, 864}},
        {{1920, 1080}, {500, 500}, {864, 864}},
        {{1920, 1080}, {0, 0}, {720, 500}},
        {{0, 0}, {400, 300}, {720, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowManagerHelper::previewSize(c.screen, c.picture), c.expected) << c.picture.width();
}

TEST_F(MultiWindowTest, ChannelRefusesWhatThisProcessDidNotStart) {
    // The channel file of a crashed main window is cleared away.
    const QString dead = AppPaths::appFolder() + "/parvok-windows-dead";
    {
        // The inner scope closes the file before initListen() looks for leftovers.
        QFile leftover(dead);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    manager.initListen();
    ASSERT_FALSE(manager.channelAddress().isEmpty());
    EXPECT_FALSE(manager.isHasWindowWithType());
    EXPECT_FALSE(manager.invokeMethod(2, "onSend", "x")) << "no such window";
    manager.sendMiniInputWindowData(MultiWindowActionType::sendMiniInputTagListData, {});  // a no-op

    QObject owner;
    int calls = 0;
    // A call that got through the channel would be counted here.
    eventBus().on("multiWindowManager", &owner, [&](const QVariant&) { ++calls; });
    // The newline ends a message. It is a separate literal because a raw string would keep the
    // backslash as text.
    const QByteArray call = R"({"type":"call","method":"onReceived","arguments":"{}"})" "\n";
    const QList<QByteArray> greetings{
        call,                                                           // no greeting at all
        R"({"type":"hello","windowId":1,"secret":"guess"})" "\n",       // an id never given
        R"({"type":"hello","windowId":"1","secret":""})" "\n",          // malformed id, empty secret
        "garbage\n",
    };
    for (const QByteArray& greeting : greetings) {
        QLocalSocket socket;
        socket.connectToServer(manager.channelAddress());
        ASSERT_TRUE(socket.waitForConnected(1000));
        // A call follows straight after each greeting, so a channel that carried on past a bad
        // greeting would run it.
        socket.write(greeting + call);
        socket.flush();
        // This end never disconnects, so reaching the unconnected state means the manager hung up.
        EXPECT_TRUE(settle([&] { return socket.state() == QLocalSocket::UnconnectedState; })) << greeting.constData();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(manager.channelAddress()));
}

}  // namespace
