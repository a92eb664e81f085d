/*
 * Carries a sign-in from the typed text to a stored session. The fields' texts land in observables
 * that yield the ready flag; a code request starts a one-second countdown; the phone route and the
 * guest route meet in postLogin, whose reply is checked, stored and followed by the jump to the
 * main page. Two flags keep a code request or a sign-in from overlapping another of its kind. A
 * finished sign-in deletes the controller, so nothing may touch its members after that.
 */
#include "pages/login/login_page_controller.h"

#include "app/session_state.h"
#include "app/window_config.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "http/dio_manager.h"
#include "point/log_point.h"
#include "utils/app_paths.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/common/contact_us.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <exception>
#include <stdexcept>

namespace {
const QString kBadPhone = QStringLiteral("请填写正确手机号");
const QString kServiceDown = QStringLiteral("服务异常请稍后再试");
const QString kTokenKey = QStringLiteral("authToken");
const QString kUserIdKey = QStringLiteral("userId");
const QString kUserPhoneKey = QStringLiteral("userPhone");

// The sign-in window may be lower than the shell's smallest window.
QSize loginMinimumSize() {
    const QSize login = WindowConfig::kLoginSize.toSize();
    // boundedTo takes the smaller width and the smaller height separately: if the shell's minimum
    // were 1000 x 400, a sign-in size of 840 x 500 would give 840 x 400.
    return WindowConfig::kMinimumSize.boundedTo(login);
}
}  // namespace

LoginPageController::LoginPageController(Navigate go, QWidget* window, QObject* parent)
    : QObject(parent), m_go(std::move(go)), m_window(window) {}

LoginPageController::~LoginPageController() { onClose(); }

LoginPageController* LoginPageController::registerInstance(Navigate go, QWidget* window) {
    // The registry owns the controller through the unique_ptr; the pointer returned here is a
    // plain view of it and must not be deleted by the caller.
    auto* controller = ServiceRegistry::put(std::make_unique<LoginPageController>(std::move(go), window));
    controller->onInit();
    controller->onReady();
    return controller;
}

void LoginPageController::onInit() {
    isLoginPage = true;
    // The form copies phoneText into its field when it is built, so a returning user finds the
    // stored number there. The code starts empty, which keeps ready false until one is typed.
    phoneText.set(AppStorageUtil::getString(kUserPhoneKey, QString()));
    verificationCodeChange();
    if (!m_window) return;
    // The page's constructor is still running at this point, so the sizing is queued and asks for
    // the top-level window only when it runs.
    postToLoop(m_window, [this] {
        try {
            QWidget* window = m_window ? m_window->window() : nullptr;
            if (!window) throw std::runtime_error("the page has no window");
            // The minimum is lowered before the resize, because Qt does not size a window below
            // its minimum.
            window->setMinimumSize(loginMinimumSize());
            window->setProperty(WindowConfig::kSignInShownProperty, true);
            window->resize(WindowConfig::kLoginSize.toSize());
            const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
            if (!screen) throw std::runtime_error("no screen");
            // The frame includes the window's borders, and move() places the frame's corner, so
            // the whole window is centred. With an available area of 1920 x 1040 at the origin, an
            // 840 x 500 frame lands at 540, 270.
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
            // The caption stays hidden: the page draws its own close button.
            if (!window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
                const bool shown = window->isVisible();
                window->setWindowFlag(Qt::FramelessWindowHint, true);
                if (shown) window->show();  // a change of flags hides a window
            }
        } catch (const std::exception& error) {
            LogUtils::e(QStringLiteral("设置登录窗口失败 ") + QString::fromUtf8(error.what()));
        }
    });
}

void LoginPageController::onReady() { getDBHomePath(); }

void LoginPageController::onClose() { cancelTimer(); }

QString LoginPageController::getDBHomePath() {
    // appFolder() creates the data root's application folder, owner-only.
    if (AppPaths::appFolder().isEmpty()) LogUtils::e(QStringLiteral("数据库目录不可用：没有数据根目录"));
    return QString();
}

bool LoginPageController::checkPhone() const { return Utils::isPhoneNumber(phoneText.value()); }

// Reads both observables and not its argument, so one handler serves either field, and the caller
// must store the new text first. With a valid phone "1234" gives true, while " 123" gives false
// because trimming leaves three characters.
void LoginPageController::verificationCodeChange(const QString&) {
    ready.set(codeText.value().trimmed().size() == kCodeLength && checkPhone());
}

QString LoginPageController::codeButtonText() const {
    if (counting.value()) return QString::number(seconds.value()) + QStringLiteral(" s");
    return firstSend.value() ? QStringLiteral("获取验证码") : QStringLiteral("重新发送");
}

void LoginPageController::getVerificationCode(QObject* context) {
    // A request still waiting for its reply counts as sending: no second one.
    if (counting.value() || m_requestingCode) return;
    // The reply may come after the view is gone; the QPointer then reads null and does not dangle.
    QPointer<QObject> owner(context);
    if (!checkPhone()) {
        ToastUtil::showWaringToast(owner, kBadPhone);
        return;
    }
    LogPoint::logBurialPoint(QStringLiteral("310100002"));
    // Set before the post and cleared first thing in the reply, so a failed request can be
    // repeated at once, without waiting for a countdown.
    m_requestingCode = true;
    DioManager::getInstance().postFormThen(
        QStringLiteral("/v1/user/sms/code"), QJsonObject{{"phone", phoneText.value()}}, this,
        [this, owner](const QJsonValue& result) {
            m_requestingCode = false;
            if (result.isNull() || result.isUndefined()) {
                ToastUtil::showWaringToast(owner, kServiceDown);
                return;
            }
            // seconds needs no reset here: it starts at 60, and tick() puts 60 back when a
            // countdown ends.
            counting.set(true);
            _startTimer();
            Q_EMIT formChanged();
        });
}

void LoginPageController::_startTimer() {
    // cancelTimer() parks the running timer in m_stoppedTimer, so the reset has to follow it to
    // free that timer. Calling this from inside a tick would destroy the timer that is still
    // calling.
    cancelTimer();
    m_stoppedTimer.reset();
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(false);
    m_timer->setCallback([this] { tick(); });
    m_timer->start(kTickMs);
}

void LoginPageController::tick() {
    seconds.set(seconds.value() - 1);
    if (seconds.value() <= 0) {
        // The sixtieth tick gets here, when seconds falls from 1 to 0. firstSend changes before
        // counting, so the label is already "重新发送" when the end of counting refreshes the button.
        firstSend.set(false);
        counting.set(false);
        seconds.set(kCountdownSeconds);
        cancelTimer();
    }
    Q_EMIT formChanged();
}

// Does nothing without a timer, so the tick, the close and the finished sign-in can each call it
// in any order. It stops the timer alone; counting and seconds keep their values.
void LoginPageController::cancelTimer() {
    if (!m_timer) return;
    m_timer->stop();
    // The timer may be the caller (a tick): it is released on the next start.
    m_stoppedTimer = std::move(m_timer);
}

LoginParamsModel LoginPageController::getLoginParamModel(const QString& phone, const QString& code) const {
    LogUtils::registerSecret(code);
    LoginParamsModel params;
    params.phone = phone;
    params.smsCode = code;
    params.source = QString();
    params.osVersion = Global::osVersion;
    // A 1920 x 1080 display with a ratio of 1.5 gives "1920-1080*150%"; the last percent sign has
    // no digit after it and stays as text.
    params.dpi = QStringLiteral("%1-%2*%3%").arg(Global::displayWidth).arg(Global::displayHeight).arg(Global::displayRatio * 100);
    return params;
}

void LoginPageController::login(QObject* context) {
    // The Return key in either field leads here as well as the button, so an unfinished form is
    // ignored without a toast.
    if (!ready.value()) return;
    if (!checkPhone()) {
        ToastUtil::showWaringToast(context, kBadPhone);
        return;
    }
    const QString code = codeText.value();
    if (code.isEmpty() || code.size() < kCodeLength) return;
    postLogin(getLoginParamModel(phoneText.value(), code), context);
}

void LoginPageController::yLogin(QObject* context) {
    try {
        // The guest account is a setting of the deployment; none is built in.
        const QString phone = AppSettings::guestPhone();
        const QString code = AppSettings::guestCode();
        LogUtils::registerSecret(phone);
        LogUtils::registerSecret(code);
        if (phone.isEmpty() || code.isEmpty()) {
            LogUtils::i(QStringLiteral("游客登录未配置：缺少 PARVOK_GUEST_PHONE / PARVOK_GUEST_CODE 或 [secrets] guestPhone / guestCode"));
            return;
        }
        // This skips the ready flag and the phone check, which concern the typed fields; the last
        // argument marks the sign-in as the guest's.
        postLogin(getLoginParamModel(phone, code), context, true);
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("游客登录失败 ") + QString::fromUtf8(error.what()));
    }
}

void LoginPageController::postLogin(const LoginParamsModel& params, QObject* context, bool guest) {
    // One sign-in at a time: a second click while the first waits sends nothing.
    if (m_signingIn) return;
    m_signingIn = true;
    // Kept for storeSignIn, which runs when the reply arrives. It is set after the guard, so a
    // refused second click cannot change the mode of the sign-in under way.
    m_guestSignIn = guest;
    QPointer<QObject> owner(context);
    DioManager::getInstance().postFormThen(
        QStringLiteral("/v1/user/login"), params.toParams(), this, [this, owner](const QJsonValue& result) {
            m_signingIn = false;
            if (!result.isObject()) return;  // the HTTP layer has shown why
            QString error;
            const auto user = UserInfo::fromJson(result.toObject(), &error);
            // Registered ahead of the checks, since a record that is refused and logged below may
            // still carry a token.
            if (user) LogUtils::registerSecret(user->token);
            // A record without its id or token would store a sign-in that no
            // request can use.
            if (!user || user->userId.isEmpty() || user->token.isEmpty()) {
                LogUtils::e(QStringLiteral("登录返回的用户信息无法使用 =======> ") +
                            (error.isEmpty() ? QStringLiteral("user_id or token missing") : error));
                ToastUtil::showWaringToast(owner, kServiceDown);
                return;
            }
            saveInfoAndJumpToMainPage(*user, owner);
        });
}

bool LoginPageController::storeSignIn(const UserInfo& user) {
    // Read before the writes below can replace it: on failure the earlier number is put back,
    // while the other keys are removed.
    const QJsonValue phoneBefore = AppStorageUtil::get(kUserPhoneKey);
    // The chain stops at the first write that fails. The undo below does not track how far it got
    // and takes back every key, written or not.
    const bool stored = AppStorageUtil::put(kTokenKey, user.token) && UserInfoManager::saveUserInfo(user) &&
                        AppStorageUtil::put(kUserPhoneKey, phoneText.value()) &&
                        AppStorageUtil::put(kUserIdKey, user.userId) &&
                        SessionState::recordSignInMode(m_guestSignIn ? SessionState::SignInMode::guest
                                                                     : SessionState::SignInMode::sms);
    if (stored) return true;
    LogUtils::e(QStringLiteral("保存登录信息失败，已撤回 =======> ") + AppStorageUtil::filePath());
    // Half a sign-in (a token without its user, or the reverse) would open
    // the next start at "/home" for nobody: what was written is taken back.
    UserInfoManager::clear();  // the cached user, "user" and "authToken"
    AppStorageUtil::remove(kUserIdKey);
    AppStorageUtil::remove(QStringLiteral("signInMode"));
    if (phoneBefore.isUndefined() || phoneBefore.isNull())
        AppStorageUtil::remove(kUserPhoneKey);
    else
        AppStorageUtil::put(kUserPhoneKey, phoneBefore);
    return false;
}

void LoginPageController::saveInfoAndJumpToMainPage(const UserInfo& user, QObject* context) {
    LogUtils::registerSecret(user.token);
    // Storing comes before the rest, so the main page opens only when all the writes have
    // succeeded.
    if (!storeSignIn(user)) {
        // The page stays, with its fields, so the user can try again.
        ToastUtil::showWaringToast(context, kServiceDown);
        return;
    }
    LogPoint::logBurialPoint(QStringLiteral("310100001"));
    // The shell's window may be no lower than its own minimum again.
    if (m_window && m_window->window()) m_window->window()->setMinimumSize(WindowConfig::kMinimumSize);
    if (m_go) m_go(QStringLiteral("/home"));
    cancelTimer();
    isLoginPage = false;
    // Last: this deletes the controller.
    if (ServiceRegistry::find<LoginPageController>() == this) ServiceRegistry::remove<LoginPageController>();
}

void LoginPageController::noFindVerificationCode(QWidget* context) { ContactUs::show(context); }
