/*
 * Lays out the form and joins it to the controller in both directions. Typed text passes a digit
 * filter into the controller's observables and comes back as the colour of the sign-in button; the
 * countdown comes back as the label of the code button. Text set in the controller flows the other
 * way, into the fields. The controller is looked up once, in the constructor, so it must be
 * registered before the form is built. Without one the form still draws and takes text, but its
 * sign-in and code buttons do nothing.
 */
#include "pages/login/login_right.h"

#include "pages/login/login_page.h"
#include "pages/login/login_page_controller.h"
#include "platform/app_shutdown.h"
#include "platform/utils_system.h"
#include "point/log_point.h"
#include "utils/app_settings.h"
#include "utils/async.h"
#include "utils/service_registry.h"
#include "utils/utils.h"
#include "widget/common/mouse_regions.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"
#include "widget/views_resources.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <QVariantAnimation>

namespace {
const QColor kBorder{0xE5, 0xE6, 0xEB};
const QColor kPaleGreen{0x9C, 0xE3, 0xBF};

QPushButton* textLink(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A click on the link must not take the focus from the field being typed in.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Lets in what filterInput allows of each edit; it remembers the text
// before the edit, which the line edit no longer has when it asks.
class DigitsValidator : public QValidator {
public:
    // The validator is a child of its edit and is deleted with it. m_before starts empty and
    // follows textChanged, which typing and setText both send, so the validator has to be
    // installed while the edit is still empty.
    DigitsValidator(QLineEdit* edit, int maxLength) : QValidator(edit), m_maxLength(maxLength) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
    }
    // Changes the input in place, so an edit with stray characters is stripped and not refused
    // whole. Pasting "138-0013" into the empty phone field leaves "1380013", and the cursor moves
    // back from 8 to 7 for the one dropped character.
    State validate(QString& input, int& pos) const override {
        const QString allowed = loginRight::filterInput(m_before, input, m_maxLength);
        if (allowed != input) {
            const qsizetype dropped = input.size() - allowed.size();
            input = allowed;
            // More characters can be dropped than stand before the cursor: position 1 with three
            // dropped gives -2, which the clamp turns into 0.
            pos = int(std::clamp<qsizetype>(pos - dropped, 0, allowed.size()));
        }
        // Short and empty texts are Acceptable too. QLineEdit sends returnPressed only for
        // acceptable input, so Return still reaches login(), which judges the length itself.
        return Acceptable;
    }

private:
    int m_maxLength;
    QString m_before;
};

QLineEdit* digitEdit(const QString& hint, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    // LoginField draws the border around the edit, so the edit has none of its own.
    edit->setFrame(false);
    // This is a hint to on-screen keyboards; the validator is what keeps other characters out.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #081131; }"));
    return edit;
}
}  // namespace

LoginField::LoginField(QLineEdit* edit, QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_edit(edit) {
    setFixedSize(kSize);
    // Adding the parts to this layout makes them children of the field, although the caller
    // created them on the form. The leading and trailing parts may be null; the edit takes all the
    // width they leave.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    if (leading) row->addWidget(leading);
    row->addWidget(edit, 1);
    if (trailing) row->addWidget(trailing);
    // The focus goes to the edit and not to this widget, so the border's colour depends on
    // watching the edit's focus events.
    edit->installEventFilter(this);
}

bool LoginField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    // The event is only observed: the base class returns false, so the edit still handles its own
    // focus change.
    return QWidget::eventFilter(watched, event);
}

void LoginField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_focused ? ViewTheme::kGreen : kBorder, 1));
    p.setBrush(Qt::white);
    // The half-pixel inset centres the 1 px pen on the outermost pixels, which keeps the
    // antialiased line sharp and uncut. In a field 300 px wide the line runs from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// Drops everything but digits, then applies the limit. With a limit of 4, pasting "123456" into an
// empty field gives "1234". A field already full keeps its old text: typing 9 in front of "1234"
// changes nothing, where a plain cut would give "9123" and lose the 4.
QString loginRight::filterInput(const QString& before, const QString& after, int maxLength) {
    QString digits;
    // The range test admits ASCII digits alone; QChar::isDigit would also pass the digits of other
    // scripts.
    for (const QChar c : after)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.size() <= maxLength) return digits;
    return before.size() >= maxLength ? before : digits.left(maxLength);
}

loginRight::loginRight(QWidget* parent) : QWidget(parent) {
    initViewsResources();
    setObjectName(QStringLiteral("loginRight"));
    m_controller = ServiceRegistry::find<LoginPageController>();

    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 14, 14,
                                   [] { AppShutdown::quit(); }, this);
    m_close->setObjectName(QStringLiteral("loginClose"));
    m_close->setCursor(Qt::PointingHandCursor);

    m_title = new QLabel(QStringLiteral("手机验证码登录"), this);
    m_title->setStyleSheet(QStringLiteral("color: #081131;"));

    m_phone = digitEdit(QStringLiteral("请输入手机号"), this);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_clear = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_clear.svg"), QColor(), 16, 16,
                                   [this] { m_phone->clear(); }, this);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setCursor(Qt::PointingHandCursor);
    // The effect belongs to the clear button once it is set. Zero opacity and the hidden state
    // match an empty field, so the first text has a fade to start from.
    auto* clearOpacity = new QGraphicsOpacityEffect(m_clear);
    clearOpacity->setOpacity(0);
    m_clear->setGraphicsEffect(clearOpacity);
    m_clear->hide();
    m_clearFade = new QVariantAnimation(this);
    m_clearFade->setDuration(kFadeMs);
    connect(m_clearFade, &QVariantAnimation::valueChanged, this,
            [clearOpacity](const QVariant& v) { clearOpacity->setOpacity(v.toDouble()); });
    // This signal ends a fade-in as well, so the opacity tells the two apart and the button is
    // hidden only after fading out.
    connect(m_clearFade, &QVariantAnimation::finished, this, [this, clearOpacity] {
        if (clearOpacity->opacity() <= 0.0) m_clear->hide();
    });
    auto* phoneIcon = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_telNmuber.svg"), QColor(), 16, 16, {}, this);
    auto* phoneField = new LoginField(m_phone, phoneIcon, m_clear, this);
    // The clear button keeps its place while hidden: the field does not jump.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);

    m_code = digitEdit(QStringLiteral("验证码"), this);
    m_code->setObjectName(QStringLiteral("codeField"));
    m_codeButton = textLink(QStringLiteral("获取验证码"), this);
    m_codeButton->setObjectName(QStringLiteral("codeButton"));
    m_codeButton->setStyleSheet(QStringLiteral("QPushButton { color: #08B860; border: none; background: transparent; }"));
    connect(m_codeButton, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->getVerificationCode(this);
    });
    auto* codeField = new LoginField(m_code, nullptr, m_codeButton, this);

    m_noCode = textLink(QStringLiteral("收不到验证码？"), this);
    m_noCode->setStyleSheet(QStringLiteral("QPushButton { color: #86909C; border: none; background: transparent; }"));
    connect(m_noCode, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->noFindVerificationCode(this);
    });

    m_loginButton = new QPushButton(QStringLiteral("登录/注册"), this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedSize(kButtonSize);
    m_loginButton->setCursor(Qt::PointingHandCursor);
    m_loginButton->setFocusPolicy(Qt::NoFocus);
    connect(m_loginButton, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->login(this);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Equal stretches here and at the end keep the form in the vertical middle at any window
    // height.
    column->addStretch(1);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    column->addWidget(phoneField, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(codeField, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // The column centres its widgets, so the link sits in a row as wide as the fields, where the
    // stretch pushes it to their right edge.
    auto* noCodeRow = new QWidget(this);
    noCodeRow->setFixedWidth(LoginField::kSize.width());
    auto* noCodeLayout = new QHBoxLayout(noCodeRow);
    noCodeLayout->setContentsMargins(0, 0, 0, 0);
    noCodeLayout->addStretch(1);
    noCodeLayout->addWidget(m_noCode);
    column->addWidget(noCodeRow, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(buildAgreement(), 0, Qt::AlignHCenter);
    column->addWidget(buildGuestEntry(), 0, Qt::AlignHCenter);
    column->addStretch(1);

    bindField(m_phone, LoginPageController::kPhoneLength, true);
    bindField(m_code, LoginPageController::kCodeLength, false);
    if (m_controller) {
        m_controller->ready.listen(this, [this](const bool&) { refreshLoginButton(); });
        // The label is made from counting, firstSend and seconds, so a change in any of them has
        // to refresh it.
        for (Observable<bool>* flag : {&m_controller->counting, &m_controller->firstSend})
            flag->listen(this, [this](const bool&) { refreshCodeButton(); });
        m_controller->seconds.listen(this, [this](const int&) { refreshCodeButton(); });
        connect(m_controller, &LoginPageController::formChanged, this, &loginRight::refreshCodeButton);
    }
    ViewTheme::followTextScale(this, [this] {
        m_title->setFont(ViewTheme::font(22, QFont::Bold));
        m_phone->setFont(ViewTheme::font(14));
        m_code->setFont(ViewTheme::font(14));
        m_codeButton->setFont(ViewTheme::font(14));
        m_noCode->setFont(ViewTheme::font(12));
        m_loginButton->setFont(ViewTheme::font(16));
    });
    // The fields were bound before the listeners were added, so a ready flag set by the stored
    // text reached none of them; the first label and colour are drawn here.
    refreshCodeButton();
    refreshLoginButton();
}

void loginRight::bindField(QLineEdit* edit, int maxLength, bool isPhone) {
    edit->setValidator(new DigitsValidator(edit, maxLength));
    // An edit is stored in the observable first and ready is recomputed after, because
    // verificationCodeChange reads the observables.
    connect(edit, &QLineEdit::textChanged, this, [this, isPhone](const QString& text) {
        if (isPhone) showClearButton(!text.isEmpty());
        if (!m_controller) return;
        (isPhone ? m_controller->phoneText : m_controller->codeText).set(text);
        m_controller->verificationCodeChange(text);
    });
    connect(edit, &QLineEdit::returnPressed, this, [this] {
        if (m_controller) m_controller->login(this);
    });
    if (!m_controller) return;
    Observable<QString>& source = isPhone ? m_controller->phoneText : m_controller->codeText;
    source.listen(this, [edit](const QString& text) {
        // The comparison ends the round trip of a typed edit. It also spares the cursor, which
        // setText would move to the end while the user edits in the middle.
        if (edit->text() != text) edit->setText(text);
    });
    // For a stored phone this sends textChanged, which shows the clear button and recomputes ready
    // through the handler above. An empty text changes nothing in an empty field.
    edit->setText(source.value());
}

void loginRight::showClearButton(bool show) {
    const double target = show ? 1.0 : 0.0;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_clear->graphicsEffect());
    // Each change of the phone text calls this, so a fade already heading for the same target is
    // left to finish and not restarted.
    if (m_clearFade->state() == QAbstractAnimation::Running && m_clearFade->endValue().toDouble() == target) return;
    if (m_clearFade->state() != QAbstractAnimation::Running && effect->opacity() == target && m_clear->isVisible() == show)
        return;
    m_clearFade->stop();
    // Shown before the fade-in, as a hidden widget would paint none of it; hiding waits for the
    // end of the fade-out.
    if (show) m_clear->show();
    // Starting from the present opacity lets a fade turn round without a jump: clearing the text
    // when the button is at 0.5 fades it from 0.5 to 0.
    m_clearFade->setStartValue(effect->opacity());
    m_clearFade->setEndValue(target);
    m_clearFade->start();
}

void loginRight::refreshCodeButton() {
    if (m_controller) m_codeButton->setText(m_controller->codeButtonText());
}

void loginRight::refreshLoginButton() {
    // Only the colour and the property change. The button stays enabled when not ready, and
    // login() ignores the click.
    const bool ready = m_controller && m_controller->ready.value();
    m_loginButton->setProperty("ready", ready);
    m_loginButton->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 4px; background: %1; }")
                                     .arg((ready ? ViewTheme::kGreen : kPaleGreen).name()));
}

QWidget* loginRight::buildAgreement() {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("agreementLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    // Four widgets stand side by side without gaps so that they read as one sentence in which two
    // parts can be clicked.
    row->setSpacing(0);
    auto* agree = new QLabel(QStringLiteral("登录即同意 "), line);
    auto* andText = new QLabel(QStringLiteral("和"), line);
    for (QLabel* label : {agree, andText}) label->setStyleSheet(QStringLiteral("color: #86909C;"));
    auto* terms = new UnderlineMouseRegion(QStringLiteral("《用户协议》"), [] {
        LogPoint::logBurialPoint(QStringLiteral("310100004"));
        // The address is read from the settings at the click, not when the line is built.
        Utils::openUrl(AppSettings::userAgreementUrl());
    }, line);
    auto* privacy = new UnderlineMouseRegion(QStringLiteral("《隐私政策》"), [] {
        LogPoint::logBurialPoint(QStringLiteral("310100005"));
        Utils::openUrl(AppSettings::privacyPolicyUrl());
    }, line);
    row->addWidget(agree);
    row->addWidget(terms);
    row->addWidget(andText);
    row->addWidget(privacy);
    ViewTheme::followTextScale(line, [agree, andText] {
        agree->setFont(ViewTheme::font(12));
        andText->setFont(ViewTheme::font(12));
    });
    return line;
}

QWidget* loginRight::buildGuestEntry() {
    // Built like the rest of the form, but never shown and never laid out.
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 0);
    m_otherWays = new QWidget(box);
    auto* divider = new QHBoxLayout(m_otherWays);
    divider->setContentsMargins(0, 0, 0, 0);
    auto* lineLeft = new QFrame(m_otherWays);
    auto* lineRight = new QFrame(m_otherWays);
    for (QFrame* f : {lineLeft, lineRight}) f->setFrameShape(QFrame::HLine);
    divider->addWidget(lineLeft, 1);
    divider->addWidget(new QLabel(QStringLiteral("其他方式登录"), m_otherWays));
    divider->addWidget(lineRight, 1);
    m_guest = new QWidget(box);
    m_guest->setObjectName(QStringLiteral("guestEntry"));
    m_guest->setCursor(Qt::PointingHandCursor);
    auto* guestColumn = new QVBoxLayout(m_guest);
    guestColumn->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/touxiang.svg"), QColor(), 32, 32, [this] {
        if (m_controller) m_controller->yLogin(this);
    }, m_guest), 0, Qt::AlignHCenter);
    guestColumn->addWidget(new QLabel(QStringLiteral("游客登录"), m_guest), 0, Qt::AlignHCenter);
    column->addWidget(m_otherWays);
    column->addWidget(m_guest, 0, Qt::AlignHCenter);
    // Layouts skip hidden widgets, so the box and its 24 px top margin take no room in the form.
    // The two parts are hidden in their own right, so showing the box alone would reveal neither.
    box->setVisible(false);
    m_otherWays->setVisible(false);
    m_guest->setVisible(false);
    return box;
}

void loginRight::resizeEvent(QResizeEvent*) {
    // The button is in no layout and is placed here at each resize, 16 px from the top and right
    // edges: a 14 px button in a 500 px form gets x = 470. Raising it keeps it above siblings
    // created later.
    m_close->move(width() - m_close->width() - 16, 16);
    m_close->raise();
}

void loginRight::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows leave the focus where the user put it.
    if (m_focusedOnce) return;
    m_focusedOnce = true;
    // Once the window has settled its own focus.
    postToLoop(this, [this] { m_phone->setFocus(Qt::OtherFocusReason); });
}

// The painter is a temporary that ends with this statement, since a painter on a widget must be
// finished before its paint event returns.
void loginRight::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::white); }
