#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AppRouter;
class QLabel;
class QLineEdit;
class QStackedWidget;
class TextButton;
class UserAvatarWidget;

// One row of a settings card: icon, label and, at the right end, the arrow
// or the row's own control. A click ends name editing, then runs the action.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString& icon, const QString& label, QWidget* trailing, std::function<void()> onTap,
               QWidget* parent = nullptr);
    QString label() const { return m_label; }
    // What a click does.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
};

// The page at "/setting": the user's avatar and nickname, the links to the
// other settings pages, the agreements, the version check, the account
// removal and the sign-out.
class SettingPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingPage(AppRouter* router = nullptr, QWidget* parent = nullptr);
    ~SettingPage() override;

    // Sends a nickname change (no arguments) or an avatar change.
    void setUserInfo(const QString& pathUrl = QString(), bool updataAvatar = false);
    void logout();
    // The click on "注销账号": asks, then removes the account (a guest is
    // only signed out).
    void askRemoveAccount();
    void startEditing();
    void endEditing();

    bool isEditingName() const { return m_editing; }
    bool isLoggedOut() const { return m_loggedOut; }
    QString nickname() const { return m_nickname; }
    QString avatar() const { return m_avatar; }
    QLineEdit* nameField() const { return m_field; }
    TextButton* submitButton() const { return m_submit; }
    UserAvatarWidget* avatarWidget() const { return m_avatarWidget; }
    QWidget* content() const { return m_content; }
    SettingRow* row(const QString& label) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCards();
    QWidget* card(const QString& heading, const QList<SettingRow*>& rows);
    QWidget* buildNameControl();
    QWidget* buildVersionControl();
    QWidget* redText(const QString& text);
    void showName();
    void readUser();
    void push(const QString& location);
    void openLink(const QString& url);
    void setLoggedOut();
    AppRouter* router() const;

    QPointer<AppRouter> m_router;
    bool m_loggedOut = false;
    bool m_editing = false;
    QString m_nickname;
    QString m_avatar;
    QWidget* m_content = nullptr;
    QWidget* m_cards = nullptr;
    QStackedWidget* m_nameStack = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_field = nullptr;
    TextButton* m_submit = nullptr;
    UserAvatarWidget* m_avatarWidget = nullptr;
};
