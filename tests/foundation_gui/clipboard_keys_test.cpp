/*
 * Checks two input helpers of the client: copying text, with the toast and the reporting request
 * that follow it, and the record of which keys are held down. The hooks set by the first test are
 * static and would outlive it, so the fixture takes them out after each test.
 */
#include "platform/utils_system.h"
#include "point/send_point_manager.h"
#include "support/test_env.h"
#include "utils/key_state_tracker.h"
#include "utils/toast_util.h"
#include "utils/utils.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

class ClipboardKeysTest : public test::DataRootTest {
protected:
    void TearDown() override {
        // Both hooks hold references to locals of the test body, which are gone by now; a later
        // toast or report would write through them.
        ToastUtil::setPresenter(nullptr);
        SendPointManager::setHttpGet(nullptr);
        test::DataRootTest::TearDown();
    }
};

TEST_F(ClipboardKeysTest, CopyPutsTheTextOnTheClipboardToastsAndReports) {
    QStringList toasts, gets;
    ToastUtil::setPresenter([&](ToastUtil::Kind kind, const QString& text) {
        if (kind == ToastUtil::Kind::success) toasts << text;
    });
    SendPointManager::setHttpGet([&](const QString& path) { gets << path; });

    Utils::copyTextToClipboard("复制的文字 and text");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "复制的文字 and text");
    EXPECT_EQ(toasts, QStringList{"复制成功"});
    EXPECT_EQ(gets, QStringList{"/v1/system/visitor/158"});
}

TEST_F(ClipboardKeysTest, HeldKeysFollowPressAndRelease) {
    KeyStateTracker::instance();  // installed before the keys arrive
    QObject target;
    // sendEvent delivers before it returns, so each check can follow at once without an event
    // loop. The target is a bare QObject that does nothing with keys.
    auto send = [&](QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&target, &event);
    };
    EXPECT_FALSE(Utils::isDownKeyWord(Qt::Key_A));
    send(QEvent::KeyPress, Qt::Key_A);
    EXPECT_TRUE(Utils::isDownKeyWord(Qt::Key_A));
    EXPECT_FALSE(Utils::isDownKeyWord(Qt::Key_B));
    send(QEvent::KeyRelease, Qt::Key_A, /*autoRepeat=*/true);  // a repeat is no release
    EXPECT_TRUE(Utils::isDownKeyWord(Qt::Key_A));
    send(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_FALSE(Utils::isDownKeyWord(Qt::Key_A));

    // Keys released while another application has the focus are never seen.
    send(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_TRUE(Utils::isDownKeyWord(Qt::Key_Control));
    // Control gets no release event here. The deactivation alone must clear it, or the key would
    // count as held after the user comes back.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivate);
    EXPECT_FALSE(Utils::isDownKeyWord(Qt::Key_Control));
}

}  // namespace
