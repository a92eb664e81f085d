/*
 * Builds what the bubble tests run on: sample notes and answers, a shown window with a scrolling
 * column, and the controller the bubbles work with. Set-up goes from the tables through the toast
 * presenter and the controller to the column. Tear-down removes the column first, so that the
 * bubbles are gone before the controller they were given. Layout and deletion rely on posted
 * events, which is why settle() runs after each insertion and after the window is destroyed.
 */
#include "bubbles_fixture.h"

#include "ai_helper/ai_helper_controller.h"
#include "config/user_info_manager.h"
#include "pages/page_controllers.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace test {

ContentBean relatedNote(int n, const QString& text, std::optional<qint64> createTime) {
    ContentBean note;
    note.id = note.uniqueId = QStringLiteral("rel%1").arg(n);
    note.userId = UserInfoManager::getUserId();
    ContentItem item;
    item.insert = text;
    note.content = {item};
    note.type = QStringLiteral("text");
    note.createTime = createTime;
    return note;
}

std::shared_ptr<AiMsgModel> finishedAnswer(const QString& text, QList<ContentBean> notes) {
    auto answer = std::make_shared<AiMsgModel>();
    // Only the first eight characters of the text enter the id, so answers that begin alike share
    // one.
    answer->uniqueId = QStringLiteral("answer-") + text.left(8);
    answer->aiChatId = QStringLiteral("question-1");
    answer->sendId = QStringLiteral("0");
    answer->message = text;
    if (!notes.isEmpty()) answer->aiMsgNoteList = std::move(notes);
    return answer;
}

std::shared_ptr<AiMsgModel> streamingAnswer(const QString& text) {
    auto answer = finishedAnswer(text);
    answer->progress = AiInquiryType::aiReply;
    answer->liveText = std::make_shared<Observable<QString>>(text);
    return answer;
}

void settle() {
    // Handling one event can post others, so this takes three rounds. Deferred deletions are sent
    // explicitly because processEvents() alone may leave them pending.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

BubbleList::BubbleList(int width, int height) : m_window(std::make_unique<QWidget>()) {
    OverlayHost::attach(m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QScrollArea(m_window.get());
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("aiColumn"));
    m_column->setStyleSheet(QStringLiteral("#aiColumn { background: #F4F5F7; }"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    // This stretch must stay the last item: it takes up the spare height below the bubbles, and
    // add() counts on its place.
    column->addStretch(1);
    m_list->setWidget(m_column);
    layout->addWidget(m_list);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    m_window->setGeometry(screen.left() + 10, screen.top() + 10, width, height);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
}

BubbleList::~BubbleList() {
    m_window.reset();
    settle();
}

void BubbleList::add(QWidget* bubble) {
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    // count() - 1 is the index of the stretch: the first bubble goes in at 0, the second at 1,
    // each above the stretch.
    column->insertWidget(column->count() - 1, bubble);
    bubble->show();
    settle();
}

void BubblesTest::SetUp() {
    AiTablesTest::SetUp();
    ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
    controller = std::make_unique<AiHelperController>();
}

void BubblesTest::TearDown() {
    controller.reset();
    PageControllers::removeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServiceRegistry::clear();
    // The presenter captures this fixture, so it must be dropped before the fixture is destroyed.
    ToastUtil::setPresenter({});
    AiTablesTest::TearDown();
}

void BubbleListTest::SetUp() {
    BubblesTest::SetUp();
    bubbles = std::make_unique<BubbleList>();
}

void BubbleListTest::TearDown() {
    bubbles.reset();
    BubblesTest::TearDown();
}

}  // namespace test
