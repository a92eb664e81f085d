/*
 * Shows the settings as cards of clickable rows and lets the user change nickname and avatar, open
 * sub-pages and links, sign out or remove the account. The page works on its own copy of the
 * cached user, and showName brings the name control in line with that copy and the editing flag.
 * Nickname and avatar changes share one path, which shows the new value only after the server has
 * accepted it. Bus events close an open nickname edit and make the page read the cached user
 * again. Sign-out and removal are carried out by SettingAccount.
 */
#include "pages/setting/setting_page.h"

#include "app/session_state.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "pages/app_routes.h"
#include "pages/content/widget/content_page_services.h"
#include "pages/content/widget/content_right_top/version_upgrade.h"
#include "pages/setting/set_base.h"
#include "pages/setting/setting_account.h"
#include "pages/setting/user_avatar_widget.h"
#include "platform/utils_system.h"
#include "point/log_point.h"
#include "utils/app_settings.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/common/text_button.h"
#include "widget/dialog/common_dialog.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include "pages/setting/setting_resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QColor kGreen(0x1F, 0xB4, 0x6E);
const QColor kGrey(0x8A, 0x8F, 0x99);
// Must stay the same text as in SetBase, which emits it for a press in the frame; here it closes
// an open nickname edit.
const QString kEditName = QStringLiteral("editName");
const QString kUserInfoChanged = QStringLiteral("updataUserInfo");

void point(const char* code) { LogPoint::logBurialPoint(QString::fromLatin1(code)); }

// A plain area that runs its action on a click.
class ClickArea : public QWidget {
public:
    explicit ClickArea(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Accepting the press stops it here. Passed on, it would reach the page, whose press handler
    // emits "editName".
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // A release outside the area cancels the click. The event stays accepted, so the row around
    // this area does not get it: its tap would emit "editName" and close the editor that the
    // action has just opened.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};
}  // namespace

SettingRow::SettingRow(const QString& icon, const QString& label, QWidget* trailing, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent), m_label(label), m_onTap(std::move(onTap)) {
    // The name is the key by which SettingPage::row finds a row, so labels must differ within the
    // page.
    setObjectName(QStringLiteral("row:") + label);
    // The avatar row's own control is the only thing to click there.
    if (m_onTap) setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // The 6 above and 6 below are the 12 taken off the strut: 36 for the content plus 12 of
    // margins makes a row at least 48 high.
    row->setContentsMargins(16, 6, 16, 6);
    // A strut, not a minimum height on the row: the scroll area squeezes rows
    // to their minimum, which must still hold the avatar.
    row->addStrut(48 - 12);
    row->setSpacing(10);
    row->addWidget(ImageWidget::showSvg(icon, QColor(0x4A, 0x4F, 0x5A), 18));
    auto* text = new QLabel(label);
    row->addWidget(text);
    row->addStretch(1);
    // A row without a control of its own gets the grey forward arrow.
    row->addWidget(trailing ? trailing : ImageWidget::showSvg(QStringLiteral("assets/ic_arrow_forward.svg"), kGrey, 14));
    ViewTheme::followTextScale(this, [text] { text->setFont(ViewTheme::font(14)); });
}

// "editName" goes out first, so an open nickname edit is closed before the action opens a page or
// dialog. A row without an action still closes the edit.
void SettingRow::tap() {
    EventBus::instance().emit(kEditName);
    if (m_onTap) m_onTap();
}

void SettingRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

SettingPage::SettingPage(AppRouter* router, QWidget* parent) : QWidget(parent), m_router(router) {
    initSettingResources();
    setObjectName(QStringLiteral("SettingPage"));
    // Has to come before buildCards, which hands the avatar to its widget and shows the nickname.
    readUser();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(24, 18, 24, 12);
    titleRow->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_setting.svg"), QColor(0x33, 0x33, 0x33), 20));
    auto* titleText = new QLabel(QStringLiteral("设置"));
    titleRow->addWidget(titleText);
    titleRow->addStretch(1);
    column->addWidget(title);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("settingContent"));
    auto* inner = new QVBoxLayout(m_content);
    inner->setContentsMargins(0, 8, 0, 24);
    inner->setSpacing(16);
    m_cards = buildCards();
    // The cards have a fixed width, set in resizeEvent, so the layout centres them instead of
    // stretching them.
    inner->addWidget(m_cards, 0, Qt::AlignHCenter);
    auto* signOut = new QPushButton(QStringLiteral("退出登录"));
    signOut->setObjectName(QStringLiteral("signOutButton"));
    signOut->setCursor(Qt::PointingHandCursor);
    signOut->setFixedSize(200, 40);
    signOut->setStyleSheet(QStringLiteral("QPushButton { color: #1FB46E; background: white; border: 1px solid #1FB46E;"
                                          " border-radius: 20px; } QPushButton:hover { background: #EEF9F3; }"));
    connect(signOut, &QPushButton::clicked, this, [this] {
        point("310210011");
        logout();
    });
    inner->addWidget(signOut, 0, Qt::AlignHCenter);
    inner->addStretch(1);
    m_content->setAutoFillBackground(false);
    scroll->setWidget(m_content);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    ViewTheme::followTextScale(this, [titleText] { titleText->setFont(ViewTheme::font(18, QFont::Bold)); });

    // The listeners are added last because they use the name control and the avatar widget made by
    // buildCards.
    EventBus& bus = EventBus::instance();
    bus.on(kEditName, this, [this](const QVariant&) { endEditing(); });
    bus.on(kUserInfoChanged, this, [this](const QVariant&) {
        readUser();
        m_avatarWidget->setAvatarPath(m_avatar);
    });
}

SettingPage::~SettingPage() {
    // Only this page's listeners: the rail's avatar listens to
    // "updataUserInfo" too and outlives the page.
    EventBus::instance().offOwner(kEditName, this);
    EventBus::instance().offOwner(kUserInfoChanged, this);
}

// With no cached user both values become empty; showName then asks for a new nickname in the
// field's placeholder.
void SettingPage::readUser() {
    const auto user = UserInfoManager::getUserInfo();
    m_nickname = user ? user->userName : QString();
    m_avatar = user ? user->avatar : QString();
}

QWidget* SettingPage::buildCards() {
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("settingCards"));
    auto* column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The widget reports a picture through setUserInfo, the same path the nickname takes. It is
    // kept as a member because an accepted change and the "updataUserInfo" listener both set its
    // path later.
    m_avatarWidget = new UserAvatarWidget(m_avatar, [this](const QString& path, bool avatar) { setUserInfo(path, avatar); });
    // Both rows get an empty action: their trailing controls do the work, and a click elsewhere in
    // the row only ends a nickname edit.
    column->addWidget(card(QStringLiteral("账号设置"),
                           {new SettingRow(QStringLiteral("assets/ic_avatar.svg"), QStringLiteral("头像"), m_avatarWidget, {}),
                            new SettingRow(QStringLiteral("assets/ic_name.svg"), QStringLiteral("昵称"), buildNameControl(), {})}));
    column->addWidget(card(QStringLiteral("偏好设置"),
                           {new SettingRow(QStringLiteral("assets/ic_setting_feat.svg"), QStringLiteral("功能设置"), nullptr,
                                           [this] { push(QStringLiteral("/setting/feat")); })}));
    column->addWidget(card(QStringLiteral("联系我们"),
                           {new SettingRow(QStringLiteral("assets/ic_aboutUs.svg"), QStringLiteral("关于我们"), nullptr,
                                           [] {
                                               point("310200003");
                                               Utils::openUrlQuietly(AppSettings::aboutUsUrl());
                                           }),
                            new SettingRow(QStringLiteral("assets/ic_suggest.svg"), QStringLiteral("反馈意见"), nullptr, [this] {
                                point("310200004");
                                push(QStringLiteral("/setting/tellUs"));
                            })}));
    column->addWidget(card(QStringLiteral("其他"),
                           {new SettingRow(QStringLiteral("assets/svg/ic_log.svg"), QStringLiteral("更新日志"), nullptr,
                                           [this] {
                                               point("310200007");
                                               push(QStringLiteral("/setting/updataLog"));
                                           }),
                            new SettingRow(QStringLiteral("assets/svg/ic_version.svg"), QStringLiteral("版本号"),
                                           buildVersionControl(), [this] {
                                               point("310200008");
                                               VersionUpdateDialogManager::getInstance()->getSysVersion(this);
                                           })}));
    // The first two rows open web addresses. The last one only asks; nothing is removed until its
    // dialog is confirmed.
    column->addWidget(card(
        QStringLiteral("隐私与安全"),
        {new SettingRow(QStringLiteral("assets/ic_agreement.svg"), QStringLiteral("用户协议"), nullptr,
                        [this] {
                            point("310200005");
                            openLink(AppSettings::userAgreementUrl());
                        }),
         new SettingRow(QStringLiteral("assets/ic_privacy.svg"), QStringLiteral("隐私协议"), nullptr,
                        [this] {
                            point("310200006");
                            openLink(AppSettings::privacyPolicyUrl());
                        }),
         new SettingRow(QStringLiteral("assets/svg/ic_version.svg"), QStringLiteral("注销账号"),
                        redText(QStringLiteral("账号注销")), [this] { askRemoveAccount(); })}));
    return cards;
}

QWidget* SettingPage::card(const QString& heading, const QList<SettingRow*>& rows) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("card"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the white rounded background on the box itself, so the labels and rows
    // inside do not take it over.
    box->setStyleSheet(QStringLiteral("#card { background: white; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 6);
    column->setSpacing(0);
    auto* title = new QLabel(heading);
    title->setContentsMargins(16, 0, 16, 4);
    title->setStyleSheet(QStringLiteral("color: #8A8F99;"));
    column->addWidget(title);
    for (SettingRow* row : rows) column->addWidget(row);
    ViewTheme::followTextScale(title, [title] { title->setFont(ViewTheme::font(12)); });
    return box;
}

QWidget* SettingPage::redText(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #E5484D;"));
    // A label with its own style sheet keeps its font when the window's font
    // changes, so it follows the text size itself.
    ViewTheme::followTextScale(label, [label] { label->setFont(ViewTheme::font(12)); });
    return label;
}

QWidget* SettingPage::buildVersionControl() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new VersionUpgrade(VersionUpgrade::kIconSize));
    row->addWidget(redText(Global::appVersion));
    return box;
}

// Builds a stack of two pages: the nickname with its edit icon, and the field with its submit
// button. showName picks between them by index, so the face must be added first (0) and the editor
// second (1).
QWidget* SettingPage::buildNameControl() {
    m_nameStack = new QStackedWidget;
    auto* face = new ClickArea([this] {
        point("310200002");
        startEditing();
    });
    auto* faceRow = new QHBoxLayout(face);
    faceRow->setContentsMargins(0, 0, 0, 0);
    faceRow->setSpacing(6);
    m_nameLabel = new QLabel;
    m_nameLabel->setTextFormat(Qt::PlainText);  // the nickname as typed, never markup
    m_nameLabel->setStyleSheet(QStringLiteral("color: #8A8F99;"));
    ViewTheme::followTextScale(m_nameLabel, [this] {
        m_nameLabel->setFont(ViewTheme::font(12));
        // showName needs the field and both pages. The count is 2 only once everything below has
        // been built, so an earlier run of this callback sets the font alone; later runs also fit
        // the stack to the new text size.
        if (m_nameStack && m_nameStack->count() == 2) showName();
    });
    faceRow->addStretch(1);
    faceRow->addWidget(m_nameLabel);
    auto* editIcon = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_editBox.svg"), kGrey, 14);
    // The icon lets the mouse through, so a click on it lands on the ClickArea and starts editing
    // like a click on the name.
    editIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    faceRow->addWidget(editIcon);
    auto* edit = new QWidget;
    auto* editRow = new QHBoxLayout(edit);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setFixedWidth(200);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #1FB46E; border-radius: 4px; padding: 3px 6px; }"));
    m_submit = new TextButton(QStringLiteral("提交"), 13, Qt::white, kGreen, 4, [this] {
        point("310200010");
        setUserInfo();
    });
    editRow->addWidget(m_field);
    editRow->addWidget(m_submit);
    m_nameStack->addWidget(face);
    m_nameStack->addWidget(edit);
    showName();
    return m_nameStack;
}

// Brings label, placeholder, page and size in line with m_nickname and m_editing; call it after
// changing either of them.
void SettingPage::showName() {
    m_nameLabel->setText(m_nickname);
    // The current nickname is only a placeholder, not text in the field. Submitting an empty field
    // is therefore refused by setUserInfo and does not send the old name again.
    m_field->setPlaceholderText(m_nickname.isEmpty() ? QStringLiteral("请输入新的昵称") : m_nickname);
    m_nameStack->setCurrentIndex(m_editing ? 1 : 0);
    // A QStackedWidget takes the size of its largest page. Fixing it to the current page keeps the
    // nickname from taking up the room of the 200 wide field and the button.
    m_nameStack->setFixedSize(m_nameStack->currentWidget()->sizeHint());
}

// Focus comes after showName, which has by then made the field's page the current one.
void SettingPage::startEditing() {
    m_editing = true;
    showName();
    m_field->setFocus();
}

void SettingPage::endEditing() {
    // "editName" comes with presses on the page and taps on rows, mostly while nothing is being
    // edited; those must not lay the control out again.
    if (!m_editing) return;
    m_editing = false;
    showName();
}

// Sends a nickname change, or an avatar change when updataAvatar is set. The nickname is trimmed
// only for the check: "   " is refused, while " Ann " passes and is sent with its spaces. An
// avatar change skips that check and needs a path instead.
void SettingPage::setUserInfo(const QString& pathUrl, bool updataAvatar) {
    const QString name = m_field->text();
    if (name.trimmed().isEmpty() && !updataAvatar) {
        ToastUtil::showErrorToast(this, QStringLiteral("请填写新的昵称"));
        return;
    }
    if (updataAvatar && pathUrl.isEmpty()) {
        ToastUtil::showErrorToast(this, QStringLiteral("请重新上传头像"));
        return;
    }
    // The page is passed as the context, and SettingAccount drops the callback once the context is
    // gone, so the plain this inside stays valid. The name is captured by value because the field
    // may be edited again before the reply comes.
    SettingAccount::sendUserInfo(name, updataAvatar ? pathUrl : QString(), updataAvatar, this,
                                 [this, name, pathUrl, updataAvatar](bool accepted) {
                                     // A refusal leaves m_editing and the field as they are, so
                                     // the user can correct the name and submit again.
                                     if (!accepted) {
                                         ToastUtil::showErrorToast(this, QStringLiteral("修改失败"));
                                         return;
                                     }
                                     if (updataAvatar) {
                                         m_avatar = pathUrl;
                                         m_avatarWidget->setAvatarPath(pathUrl);
                                     } else {
                                         m_nickname = name;
                                     }
                                     // An accepted avatar change closes an open nickname edit as
                                     // well.
                                     m_editing = false;
                                     showName();
                                     // SettingAccount has already stored the new avatar in the
                                     // cached user, so listeners that read the cache find it. This
                                     // page's own listener runs too and reads the user again.
                                     if (updataAvatar) EventBus::instance().emit(kUserInfoChanged);
                                 });
}

// The callback comes after the local clean-up and the move to "/login", and only if this page
// still exists.
void SettingPage::logout() {
    SettingAccount::logout(router(), this, [this] { setLoggedOut(); });
}

// Asks before removing the account. The guest flag is read once here so that message and button
// agree: a guest is asked about returning to the login page, others are warned that all data will
// go. SettingAccount::removeAccount checks for a guest again itself.
void SettingPage::askRemoveAccount() {
    point("310200008");
    const bool guest = SessionState::isGuest();
    const QString message = guest ? QStringLiteral("您当前为游客模式是否注销返回登录页？")
                                  : QStringLiteral("注销账号将删除所有数据，无法恢复");
    QPointer<SettingPage> self(this);
    DialogUtil::showCommonDialog(this, message, {}, [self] {
        // The dialog's answer can come after the page has gone; then nothing is removed.
        if (!self) return;
        SettingAccount::removeAccount(self->router(), self, [self](bool removed) {
            // On a failed removal SettingAccount has already shown the error, and the page stays
            // usable.
            if (self && removed) self->setLoggedOut();
        });
    }, guest ? QStringLiteral("确定") : QStringLiteral("永久删除"));
}

// Hiding the cards takes the rows out of reach for as long as the page is still on screen after
// the account has been left.
void SettingPage::setLoggedOut() {
    m_loggedOut = true;
    m_cards->hide();
}

// Searches all levels below the page and gives nullptr for a label that no row has.
SettingRow* SettingPage::row(const QString& label) const {
    return findChild<SettingRow*>(QStringLiteral("row:") + label);
}

// Without a router, as for a page outside a routed window, this does nothing.
void SettingPage::push(const QString& location) {
    if (AppRouter* r = router()) r->push(location);
}

void SettingPage::openLink(const QString& url) {
    // A missing or unusable address shows openUrl's error toast.
    Utils::openUrl(url);
}

// The router given to the constructor comes first. Otherwise the parents are searched anew on each
// call, since the page may be placed in its window only after it was built.
AppRouter* SettingPage::router() const { return m_router ? m_router.data() : routerOf(this); }

// Gets the presses that no control inside has taken; QLineEdit keeps its own, so a click in the
// name field does not end the edit. The base call ignores the event, which lets it travel on to
// the parent.
void SettingPage::mousePressEvent(QMouseEvent* event) {
    EventBus::instance().emit(kEditName);
    QWidget::mousePressEvent(event);
}

// The fraction is cut off: a page 1001 wide gives 800.8, so the cards become 800 wide.
void SettingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cards take 80 % of the page's width.
    if (m_cards) m_cards->setFixedWidth(int(width() * 0.8));
}
