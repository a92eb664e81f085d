/*
 * Prepares the controller, window and pane that the AI pane tests share, and offers shortcuts for
 * asking, storing dialogues and reading toasts. SetUp() hands the base fixture's controller to
 * ServiceRegistry, and ai is a plain pointer to it that is valid until TearDown() removes it.
 * openPane() and openHost() each replace window, which owns the widgets placed in it.
 */
#include "ai_pane_fixture.h"

#include "ai_helper/ai_action_helper.h"
#include "config/global.h"
#include "pages/content/content_ai_helper_widget.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "utils/service_registry.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QHBoxLayout>
#include <QUuid>
#include <QVariantAnimation>

namespace test {

void AiPaneTest::SetUp() {
    AiChatTest::SetUp();
    m_windowSize = Global::windowSize;
    Global::windowSize = QSizeF(1200, 800);
    // The controller is moved out of the base fixture here, so tests must reach it through ai from
    // now on.
    ServiceRegistry::put<AiHelperController>(std::move(controller));
    ai = ServiceRegistry::find<AiHelperController>();
}

void AiPaneTest::TearDown() {
    // Pane and window go first, while the controller they work with is still registered; the
    // global size is put back for later tests.
    AiHelperContentWidget::disposeInstance();
    window.reset();
    QApplication::processEvents();
    if (ServiceRegistry::isRegistered<AiHelperController>()) ServiceRegistry::remove<AiHelperController>();
    Global::windowSize = m_windowSize;
    AiChatTest::TearDown();
}

AiHelperContentWidget* AiPaneTest::openPane(bool dialog, QSize size) {
    window = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    AiHelperContentWidget* pane = AiHelperContentWidget::instance([] {}, dialog);
    pane->setParent(window.get());
    // Without a stretch of its own a side pane keeps its width, and the stretch before it pushes
    // it to the right edge.
    row->addWidget(pane, dialog ? 1 : 0);
    window->resize(size);
    window->show();
    QApplication::processEvents();
    return pane;
}

ContentAiHelperWidget* AiPaneTest::openHost(int width, int height) {
    window = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* notes = new QWidget(window.get());
    notes->setObjectName(QStringLiteral("notes"));
    row->addWidget(notes, 1);
    auto* host = new ContentAiHelperWidget(window.get());
    row->addWidget(host);
    window->resize(width, height);
    window->show();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(waitUntil([&] { return window->width() == width; }));
    return host;
}

void AiPaneTest::finishSlide(ContentAiHelperWidget* host) {
    QVariantAnimation* slide = host->slideAnimation();
    // Jumping to the full duration makes Qt stop the animation as if it had run out. A slide that
    // is not running is left alone.
    if (slide->state() == QAbstractAnimation::Running) slide->setCurrentTime(slide->duration());
    QApplication::processEvents();
}

void AiPaneTest::askAndFinish(const QString& question) {
    ai->sendMsg(question);
    ASSERT_TRUE(waitUntil([&] { return ai->pendingAnswer() != nullptr; }));
    // The bound of kPieces + 2 rounds keeps a stream that never ends from hanging the test; the
    // assertion after the loop then reports it.
    for (int i = 0; i <= DevAiChat::kPieces + 1 && ai->inquiryAwait(); ++i) {
        const QString before = ai->pendingAnswer()->message;
        // inquiryAwait() is tested first, so pendingAnswer() is not read once the answer has
        // finished.
        nextPiece([&] { return !ai->inquiryAwait() || ai->pendingAnswer()->message != before; });
    }
    ASSERT_EQ(ai->inquiryType.value(), AiInquiryType::none);
}

AiChatModel AiPaneTest::storeDialogue(const QString& title, std::optional<qint64> updatedAt, qint64 createdAt) {
    AiChatModel dialogue = AiChatModel::create(1);
    // A fresh id for each call, so dialogues with equal titles or times remain separate entries.
    dialogue.uniqueId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    dialogue.title = title;
    dialogue.createdAt = createdAt;
    dialogue.updatedAt = updatedAt;
    dialogue.setSyncNetwork();  // a past dialogue, known to the service
    EXPECT_TRUE(AiActionHelper::instance().insertList({dialogue.toDBJson()}));
    return dialogue;
}

QStringList AiPaneTest::takeToasts() {
    QStringList out = toasts;
    toasts.clear();
    return out;
}

}  // namespace test
