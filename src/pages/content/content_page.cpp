#include "pages/content/content_page.h"

#include "widget/first_frame.h"

#include "beans/version_models.h"
#include "pages/content/content_ai_helper_widget.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_page_services.h"
#include "pages/content/widget/relate_helper.h"
#include "pages/content/widget/append_record/append_record_dialog_widget.h"
#include "pages/content/widget/share_helper.h"
#include "pages/content/widget/content_left/content_left.h"
#include "pages/page_controllers.h"
#include "utils/async.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "socket/socket_manager_util.h"
#include "socket/socket_servers.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kCorner = 6;
constexpr int kVersionRequiredCode = 403;

void offerVersion(const QVariantMap& notice, QWidget* context) {
    if (auto* manager = VersionUpdateDialogManager::getInstance())
        manager->onlyCheckVersion(APPVersionSocketModel::fromJson(notice), context);
}
}  // namespace

ContentPage::ContentPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentPage"));
    if (!ServiceRegistry::isRegistered<ContentController>()) {
        ContentController::registerInstance({}, ContentController::FirstCount::afterFirstFrame);
        m_registeredHere = true;
    }
    m_controller = ServiceRegistry::find<ContentController>();
    // The cards' "追加笔记" and a record's "编辑" open the follow-up dialog.
    if (!ServiceRegistry::isRegistered<AppendRecordDialog>())
        ServiceRegistry::put<AppendRecordDialog>(std::make_unique<AppendRecordDialogService>());
    RelateHelper::install();
    // The cards' "分享" opens the share dialog.
    ShareHelper::registerInstance();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = new ContentLeft(this);
    row->addWidget(m_left);
    m_centre = new ContentRight(this);
    row->addWidget(m_centre, 1);
    m_ai = new ContentAiHelperWidget(this);
    row->addWidget(m_ai);
}

ContentPage::~ContentPage() {
    // The reply-notice listener is tied to this page and falls silent with
    // it; it is left in place, as a newer page may have put its own there.
    if (m_listening) eventBus().offOwner(kVersionEvent, this);
    // The views go after this body; they hold their controllers weakly.
    if (ServiceRegistry::isRegistered<ContentController>()) PageControllers::removeAll();
}

ContentList* ContentPage::list() const { return m_centre->list(); }

void ContentPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstFrameQueued) return;
    m_firstFrameQueued = true;
    FirstFrame::after(this, this, [this] { afterFirstFrame(); });
}

void ContentPage::afterFirstFrame() {
    // The channel opens once the notes page has shown its first frame: the
    // frame shows nothing of it, and opening it costs the start.
    SocketServers::initScoket();
    // The controller's ready step follows the page's first frame.
    if (m_registeredHere && m_controller) m_controller->onReady();
    m_listening = true;
    SocketManagerUtil::instance().addIssueSubscribe(SocketIssueStatus::codeFun, QString(), this,
                                                    [this](const SendResponseModel& r) { onSocketCode(r); });
    eventBus().on(kVersionEvent, this, [this](const QVariant& v) { onListenUpdateVersion(v); });
}

void ContentPage::onSocketCode(const SendResponseModel& reply) {
    if (reply.code != kVersionRequiredCode) return;
    const QString text = reply.content.isNull() ? QStringLiteral("{}") : reply.content;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        LogUtils::i(QStringLiteral("版本通知不是对象，已忽略"));
        return;
    }
    offerVersion(doc.object().toVariantMap(), this);
}

void ContentPage::onListenUpdateVersion(const QVariant& notice) {
    const int type = notice.metaType().id();
    if (type == QMetaType::QVariantMap) return offerVersion(notice.toMap(), this);
    if (type == QMetaType::QJsonObject) return offerVersion(notice.toJsonObject().toVariantMap(), this);
}

void ContentPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    p.fillPath(panel, Qt::white);
}
