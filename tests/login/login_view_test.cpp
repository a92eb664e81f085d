// The sign-in window as a user meets it: the field filters, the button
// states, Enter, the clear button, the hidden guest entry, the close button,
// and a whole sign-in from the window's start to "/home" and after a restart.
#include "login_fixture.h"

#include "layout/app_page.h"
#include "config/user_info_manager.h"
#include "config/global.h"
#include "app/window_config.h"
#include "pages/content/widget/content_controller.h"
#include "pages/login/login_page.h"
#include "pages/login/login_right.h"
#include "platform/app_shutdown.h"
#include "pages/app_routes.h"
#include "layout/router_view.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/common/contact_us.h"
#include "widget/overlay_host.h"
#include "widget/image_widget.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using namespace test;

namespace {

TEST(LoginInputFilter, DigitsOnlyWithinTheLimit) {
    // Every row gives the text before the edit, the text after it and the limit. The result is
    // either the digits of the new text, cut to the limit, or the old text: "12" edited to "12 3"
    // becomes "123", while a fifth digit typed after "1234" is refused.
    const struct {
        const char* before;
        const char* after;
        int max;
        const char* allowed;
    } cases[] = {
        {"", "13a8", 11, "138"},
        {"", "abc138-0000-0000xyz", 11, "13800000000"},  // a paste keeps its digits
        {"13800000000", "138000000001", 11, "13800000000"},  // a 12th digit is not taken
        {"", "1380000000012345", 11, "13800000000"},   // a long paste into a short text is cut
        {"1234", "12345", 4, "1234"},
        {"12", "12 3", 4, "123"},
        {"", "１２３４", 4, ""},                           // full-width digits are not [0-9]
    };
    for (const auto& c : cases)
        EXPECT_EQ(loginRight::filterInput(QString::fromUtf8(c.before), QString::fromUtf8(c.after), c.max),
                  QString::fromUtf8(c.allowed))
            << c.after;
}

class LoginViewTest : public LoginTest {
protected:
    void SetUp() override {
        // The base goes first, since the page makes its controller at once and needs the server
        // and the clock in place.
        LoginTest::SetUp();
        page = std::make_unique<LoginPage>([this](const QString& location) { locations << location; });
        page->resize(840, 500);
        page->show();
        page->activateWindow();
        // Focus is given just to widgets of an active window. Without this wait the focus checks
        // would depend on the speed of the window system.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The page goes before the base clears the registry and drops the server and the clock, so
        // its widgets do not outlive what they use.
        page.reset();
        LoginTest::TearDown();
    }
    loginRight* form() const { return page->form(); }
    std::unique_ptr<LoginPage> page;
};

TEST_F(LoginViewTest, FieldsTakeDigitsOnlyAndTheButtonTurnsGreenWhenBothAreValid) {
    QLineEdit* phone = form()->phoneEdit();
    QLineEdit* code = form()->codeEdit();
    EXPECT_TRUE(phone->hasFocus()) << "the phone field takes focus when the page opens";
    // The letters are dropped as they are typed, and the two nines are the twelfth and thirteenth
    // digits, so they no longer fit. What stays is 138 and eight zeros.
    QTest::keyClicks(phone, "13a8b0000000099");
    EXPECT_EQ(phone->text(), "13800000000");
    EXPECT_EQ(page->controller()->phoneText.value(), "13800000000");
    // Leaves "123", one digit short. Of the "45" typed later, the 4 completes the code and the 5
    // is refused.
    QTest::keyClicks(code, "12x3");
    EXPECT_FALSE(form()->loginButton()->property("ready").toBool());
    QTest::keyClick(code, Qt::Key_Return);  // not ready: nothing happens
    QTest::keyClicks(code, "45");
    EXPECT_EQ(code->text(), "1234");
    EXPECT_TRUE(form()->loginButton()->property("ready").toBool());

    // End puts the caret behind the last digit, so Backspace takes that one whatever the caret
    // position was.
    QTest::keyClick(phone, Qt::Key_End);
    QTest::keyClick(phone, Qt::Key_Backspace);  // ten digits: pale again
    EXPECT_FALSE(form()->loginButton()->property("ready").toBool());
    QTest::keyClick(phone, Qt::Key_Return);
    // Enter was pressed twice while the form was incomplete, once with three code digits and once
    // with a ten-digit number. The round trip makes sure that neither press has a request still on
    // its way.
    settle();
    EXPECT_EQ(requests("/v1/user/login"), 0);
    EXPECT_EQ(form()->loginButton()->size(), loginRight::kButtonSize);
    EXPECT_EQ(phone->parentWidget()->size(), LoginField::kSize);
}

TEST_F(LoginViewTest, TheCodeButtonFollowsTheCountdown) {
    QTest::keyClicks(form()->phoneEdit(), kPhone);
    QPushButton* button = form()->codeButton();
    EXPECT_EQ(button->text(), "获取验证码");
    button->click();
    // The countdown starts with the server's reply and not with the click, so the label is read
    // after counting has turned true.
    ASSERT_TRUE(waitUntil([&] { return page->controller()->counting.value(); }));
    EXPECT_EQ(button->text(), "60 s");
    // The full minute passes in one step of the manual clock, and the label must end on the resend
    // text and not on a number in between.
    clock->clock.advance(60'000);
    EXPECT_EQ(button->text(), "重新发送");
}

TEST_F(LoginViewTest, TheClearButtonFadesWithTheTextAndEmptiesTheField) {
    SvgIcon* clear = form()->clearButton();
    EXPECT_FALSE(clear->isVisible());
    // A button that took the focus on a click would pull it away from the phone field, which
    // should stay ready for typing.
    EXPECT_EQ(clear->focusPolicy(), Qt::NoFocus);
    QTest::keyClicks(form()->phoneEdit(), "138");
    QVariantAnimation* fade = form()->clearFade();
    EXPECT_EQ(fade->duration(), loginRight::kFadeMs);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    // The fade runs on Qt's animation time, which the manual clock does not move. Setting the
    // current time to the duration jumps to the end without waiting.
    fade->setCurrentTime(fade->duration());
    EXPECT_TRUE(clear->isVisible());
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(clear->graphicsEffect())->opacity(), 1.0);

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(form()->phoneEdit()->text(), "");
    EXPECT_EQ(page->controller()->phoneText.value(), "");
    EXPECT_TRUE(form()->phoneEdit()->hasFocus()) << "the clear button never takes the focus";
    fade->setCurrentTime(fade->duration());
    // The icon must be hidden once it has faded out. At zero opacity alone it would still take
    // mouse clicks.
    EXPECT_FALSE(clear->isVisible());
}

// "收不到验证码？" opens the contact card, whose code square is drawn (dark
// blocks on white), never an empty grey box.
TEST_F(LoginViewTest, TheNoCodeLinkOpensTheContactCardWithADrawnCode) {
    // The card is looked up as a child of the page, so the overlay host has to be attached before
    // the link is clicked.
    OverlayHost::attach(page.get());
    QTest::mouseClick(form()->noCodeLink(), Qt::LeftButton);
    auto* card = page->findChild<ContactUs*>();
    ASSERT_NE(card, nullptr);
    auto* code = card->findChild<QLabel*>(QStringLiteral("contactCode"));
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(code->isVisible());
    EXPECT_EQ(code->size(), QSize(ContactUs::kCodeSize, ContactUs::kCodeSize));
    // The check reads the pixels as drawn, since a label of the right size can still be blank.
    const QImage shot = code->grab().toImage();
    int dark = 0, white = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // Shades from 80 to 240 count as neither dark nor white, so a flat grey box scores 0
            // on both counts.
            const int g = qGray(shot.pixel(x, y));
            dark += g < 80 ? 1 : 0;
            white += g > 240 ? 1 : 0;
        }
    // The total comes from the picture itself, so the shares hold on a scaled display too. A
    // picture of 100 by 100 pixels has 10000, and each count must exceed 2000.
    const int all = shot.width() * shot.height();
    EXPECT_GT(dark, all / 5) << "blocks of the code";
    EXPECT_GT(white, all / 5) << "on a white ground";
}

TEST_F(LoginViewTest, TheGuestEntryIsBuiltButNeverShownAndCloseEndsTheProcess) {
    EXPECT_NE(form()->guestEntry(), nullptr);
    // isVisibleTo() asks whether the widget would show if the form did, so it finds an entry that
    // is hidden itself and not one that is merely out of sight with its window.
    EXPECT_FALSE(form()->guestEntry()->isVisibleTo(form()));
    EXPECT_FALSE(form()->otherWaysRow()->isVisibleTo(form()));

    int ended = 0;
    // Replaces the step that ends the event loop, so the click is counted and the test process
    // goes on. TearDown() resets it, as it refers to a local.
    AppShutdown::setLoopEnder([&] { ++ended; });
    // Even while a sign-in waits for its reply.
    server->addHttpFault({"/v1/user/login", -1, false, true, 0, 0, std::nullopt, {}});
    page->controller()->phoneText.set(QString::fromLatin1(kPhone));
    page->controller()->codeText.set(QStringLiteral("1234"));
    page->controller()->verificationCodeChange();
    page->controller()->login(form());
    QTest::mouseClick(form()->closeButton(), Qt::LeftButton);
    // Exactly one: the pending sign-in may neither hold the close back nor cause a second one.
    EXPECT_EQ(ended, 1);
}

TEST_F(LoginTest, TheSignInPageRetiresANotesPageLeftFromAnEarlierSignIn) {
    // Stands for the notes page of a user who signed in before. Building the sign-in page must
    // take it out of the registry, or the next user could meet the old one's state.
    ServiceRegistry::put(std::make_unique<ContentController>());
    LoginPage page;
    EXPECT_FALSE(ServiceRegistry::isRegistered<ContentController>());
    EXPECT_EQ(ServiceRegistry::find<LoginPageController>(), page.controller());
}

TEST_F(LoginTest, FromTheWindowsStartToHomeAndStillHomeAfterARestart) {
    // Must run before the window is built: it sets isLoginPage from the stored sign-in, of which
    // there is none yet, and so the window starts at "/login".
    WindowConfig::isLoginFuc();
    auto app = std::make_unique<AppPage>();
    app->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(app->router()->location(), "/login");
    EXPECT_EQ(app->size(), WindowConfig::kLoginSize.toSize()) << "the sign-in window is 840 x 500";
    auto* page = app->view()->topLevelPage()->findChild<LoginPage*>();
    ASSERT_NE(page, nullptr);

    QTest::keyClicks(page->form()->phoneEdit(), kPhone);
    page->form()->codeButton()->click();
    // The server makes the code before its reply reaches the client, so a code alone is not
    // enough. Counting shows that the page has handled the reply.
    ASSERT_TRUE(waitUntil([&] { return !lastCode().isEmpty() && page->controller()->counting.value(); }));
    QTest::keyClicks(page->form()->codeEdit(), lastCode());
    QTest::keyClick(page->form()->codeEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app->router()->location() == QLatin1String("/home"); }));
    EXPECT_NE(app->view()->shell(), nullptr);
    EXPECT_FALSE(isLoginPage);
    EXPECT_EQ(app->minimumSize(), WindowConfig::kMinimumSize) << "the shell's minimum again";

    // A restart finds the stored sign-in and opens the shell at once.
    app.reset();
    // A restart is imitated in order: the old window and its deferred deletions go first, then the
    // cached user, then the store is read from its file again. A leftover of the first run could
    // otherwise make the second start look right.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UserInfoManager::forgetCache();
    restartStorage();
    WindowConfig::isLoginFuc();
    EXPECT_FALSE(isLoginPage);
    app = std::make_unique<AppPage>();
    // Read without running the event loop, so the new window must have chosen "/home" while it was
    // being built.
    EXPECT_EQ(app->router()->location(), "/home");
    EXPECT_EQ(UserInfoManager::getUserId(), kServerUserId);
    app.reset();
}

}  // namespace
