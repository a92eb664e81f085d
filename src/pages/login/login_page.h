#pragma once

#include "pages/login/login_page_controller.h"

#include <QPointer>
#include <QWidget>

class loginRight;
class LoginLeft;

// The sign-in window's page: the banner (LoginLeft, 2 parts) and the form
// (loginRight, 3 parts) side by side. It makes and registers the page's
// controller before the form looks for it, retires the notes page's
// controllers of an earlier sign-in, and after its first frame runs the
// start-up version check.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(LoginPageController::Navigate go = {}, QWidget* parent = nullptr);
    ~LoginPage() override;

    LoginPageController* controller() const { return m_controller; }
    loginRight* form() const { return m_form; }
    LoginLeft* banner() const { return m_banner; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void checkVersion();

    QPointer<LoginPageController> m_controller;
    LoginLeft* m_banner;
    loginRight* m_form;
    bool m_firstFrameQueued = false;
};

