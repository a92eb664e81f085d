#pragma once

#include "beans/user_info.h"
#include "utils/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class AppTimer;
class QWidget;

// The state and logic of the sign-in page: the two fields' texts, the SMS
// code countdown and the ready flag, the code request, the sign-in by phone
// and code (or as the guest account of the settings), and what a finished
// sign-in stores before the router goes to "/home". The view binds to the
// observables and calls the operations; nothing here reaches into a view.
class LoginPageController : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr int kTickMs = 1000;
    static constexpr int kPhoneLength = 11;
    static constexpr int kCodeLength = 4;

    // Where a finished sign-in goes ("/home"): the router's go().
    using Navigate = std::function<void(const QString& location)>;
    // The window of the page, for the after-first-frame sizing (none in tests).
    explicit LoginPageController(Navigate go = {}, QWidget* window = nullptr, QObject* parent = nullptr);
    ~LoginPageController() override;

    // Makes one, registers it in the ServiceRegistry and starts it.
    static LoginPageController* registerInstance(Navigate go = {}, QWidget* window = nullptr);

    Observable<QString> phoneText{QString()};
    Observable<QString> codeText{QString()};
    Observable<bool> counting{false};   // a code was sent and the countdown runs
    Observable<bool> firstSend{true};   // no countdown has ended yet
    Observable<int> seconds{kCountdownSeconds};
    Observable<bool> ready{false};      // both fields hold valid input

    // Sets the login-page flag, fills the phone field from "userPhone" and,
    // after the first frame, gives the window its 840 x 500 centred.
    void onInit();
    // Makes sure the database folder exists.
    void onReady();
    // The page is gone: the countdown stops.
    void onClose();
    // The folder the database lives in is created when missing; the result
    // is always the empty text.
    QString getDBHomePath();

    bool checkPhone() const;
    // The change handler of both fields: recomputes ready.
    void verificationCodeChange(const QString& changed = QString());
    // `context` is the view the toasts belong to.
    void getVerificationCode(QObject* context);
    void login(QObject* context);
    void yLogin(QObject* context);
    LoginParamsModel getLoginParamModel(const QString& phone, const QString& code) const;
    // Stores the sign-in and goes to "/home". When the store cannot write,
    // it warns "服务异常请稍后再试", takes back what it wrote and stays.
    void saveInfoAndJumpToMainPage(const UserInfo& user, QObject* context);
    void noFindVerificationCode(QWidget* context);
    void cancelTimer();

    // What the code button reads: "60 s" while counting, else "获取验证码"
    // before the first countdown and "重新发送" after it.
    QString codeButtonText() const;
    bool isRequestingCode() const { return m_requestingCode; }
    bool isSigningIn() const { return m_signingIn; }
    bool hasTimer() const { return m_timer != nullptr; }

Q_SIGNALS:
    // The form shows new state (the code button's label).
    void formChanged();

private:
    void _startTimer();
    void tick();
    // Posts the sign-in form; a readable user record goes on to be saved.
    // `guest`: the sign-in is the settings' guest account, recorded as such.
    void postLogin(const LoginParamsModel& params, QObject* context, bool guest = false);
    // Writes "authToken", "user", "userPhone" and "userId", each checked;
    // false (with nothing of the sign-in left stored) when one fails.
    bool storeSignIn(const UserInfo& user);

    Navigate m_go;
    QPointer<QWidget> m_window;
    std::unique_ptr<AppTimer> m_timer;
    // A timer cancelled from inside its own tick is kept until it returns.
    std::unique_ptr<AppTimer> m_stoppedTimer;
    bool m_requestingCode = false;
    bool m_signingIn = false;
    bool m_guestSignIn = false;  // the sign-in under way is the guest account's
};
