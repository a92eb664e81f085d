/*
 * Lets the user type a text and posts it as a form to the feedback address. The constructor lays
 * out the field and the button and ties the button to submit(), which refuses an empty text,
 * builds the body with feedbackBody() and sends it. The reply returns through one of two
 * callbacks: the success one shows a toast and pops the route, the failure one only shows a toast,
 * so the page and its text remain.
 */
#include "pages/setting/tell_us_page.h"

#include "config/global.h"
#include "http/dio_manager.h"
#include "pages/app_routes.h"
#include "pages/setting/set_base.h"
#include "utils/toast_util.h"
#include "widget/view_theme.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The field and the button start without a parent. The layouts hand them to the page, the field
// only once its inner layout is added to the column, and from then on the page deletes them.
TellUsPage::TellUsPage(AppRouter* router, QWidget* parent)
    : QWidget(parent), m_router(router), m_field(new QPlainTextEdit), m_submit(new QPushButton(QStringLiteral("提交"))) {
    setObjectName(QStringLiteral("TellUsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->addWidget(new TitleWidget(QStringLiteral("意见反馈")));
    m_field->setPlaceholderText(QStringLiteral("请输入反馈内容"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F7F8FA; border-radius: 8px; padding: 8px; }"));
    auto* box = new QVBoxLayout;
    box->setContentsMargins(20, 0, 20, 0);
    box->addWidget(m_field, 1);
    column->addLayout(box, 1);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setFixedSize(120, 36);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #1FB46E; border: none;"
                                           " border-radius: 18px; }"));
    column->addSpacing(16);
    column->addWidget(m_submit, 0, Qt::AlignHCenter);
    ViewTheme::followTextScale(this, [this] {
        m_field->setFont(ViewTheme::font(14));
        m_submit->setFont(ViewTheme::font(14));
    });
    connect(m_submit, &QPushButton::clicked, this, &TellUsPage::submit);
}

QJsonObject TellUsPage::feedbackBody(const QString& text) {
    return QJsonObject{{"content", text},
                       {"os_version", Global::osVersion},
                       {"server_version", Global::appVersion},
                       {"source", "window"}};
}

// Only a text of length zero is refused. A text of three spaces passes the check and is sent as it
// stands, because nothing is trimmed.
void TellUsPage::submit() {
    const QString text = m_field->toPlainText();
    if (text.isEmpty()) {
        ToastUtil::showWaringToast(this, QStringLiteral("请填写反馈内容"));
        return;
    }
    // Every failure says so here, whatever its kind (the HTTP layer shows
    // some and not others); the text stays for another try.
    HttpOptions options;
    options.withLoading = false;
    // The failure callback is stored in the options, apart from the page passed as context to the
    // request. The guarded pointer turns null when the page is destroyed, where a captured this
    // would dangle.
    const QPointer<TellUsPage> self(this);
    options.fail = [self](std::optional<int>, const QString&) { ToastUtil::showErrorToast(self, kFailedText); };
    DioManager::getInstance().postFormThen(QStringLiteral("/v1/feedback"), feedbackBody(text), this,
                                           [this](const QJsonValue& result) {
                                               // A null or undefined result does not count as
                                               // success: there is no success toast and the page
                                               // stays open with its text.
                                               if (result.isNull() || result.isUndefined()) return;
                                               ToastUtil::showWaringToast(this, QStringLiteral("提交成功"));
                                               // The shell builds its pages without a router;
                                               // they go back through the one showing them.
                                               if (AppRouter* r = m_router ? m_router.data() : routerOf(this)) r->pop();
                                           },
                                           options);
}
