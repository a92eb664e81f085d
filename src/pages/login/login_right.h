#pragma once

#include <QPointer>
#include <QWidget>

class LoginPageController;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;
class SvgIcon;

// One input row of the sign-in form: 360 x 40, a grey border that turns
// green while its text field has focus, the field in the middle and
// optional widgets on either side.
class LoginField : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{360, 40};
    LoginField(QLineEdit* edit, QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
    bool isFocused() const { return m_focused; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
    bool m_focused = false;
};

// The form of the sign-in window: the close button, the title, the phone
// field (with its clear button), the code field (with the code button),
// "收不到验证码？", the sign-in button, the agreement line, and the guest
// entry, which is built but never shown. It finds the page's controller in
// the registry and follows its state.
class loginRight : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{360, 44};
    static constexpr int kFadeMs = 200;

    explicit loginRight(QWidget* parent = nullptr);

    // What a field lets in of an edit: digits only, at most maxLength. An
    // edit that would pass the limit of a full field is refused (the text
    // before it stays); a longer paste into a shorter text is cut.
    static QString filterInput(const QString& before, const QString& after, int maxLength);

    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* codeEdit() const { return m_code; }
    SvgIcon* clearButton() const { return m_clear; }
    QVariantAnimation* clearFade() const { return m_clearFade; }
    QPushButton* codeButton() const { return m_codeButton; }
    QPushButton* loginButton() const { return m_loginButton; }
    QPushButton* noCodeLink() const { return m_noCode; }
    SvgIcon* closeButton() const { return m_close; }
    QWidget* guestEntry() const { return m_guest; }
    QWidget* otherWaysRow() const { return m_otherWays; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildAgreement();
    QWidget* buildGuestEntry();
    void bindField(QLineEdit* edit, int maxLength, bool isPhone);
    void showClearButton(bool show);
    void refreshCodeButton();
    void refreshLoginButton();

    QPointer<LoginPageController> m_controller;
    QLineEdit* m_phone;
    QLineEdit* m_code;
    SvgIcon* m_clear;
    QVariantAnimation* m_clearFade;
    QPushButton* m_codeButton;
    QPushButton* m_loginButton;
    QPushButton* m_noCode;
    SvgIcon* m_close;
    QWidget* m_otherWays = nullptr;
    QWidget* m_guest = nullptr;
    QLabel* m_title;
    bool m_focusedOnce = false;
};
