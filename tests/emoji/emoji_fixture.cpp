/*
 * Builds the window, line edit and button for the emoji panel tests, and records the reported
 * paths and picked emojis.
 */
#include "emoji/emoji_fixture.h"

#include "point/send_point_manager.h"
#include "widget/emoji/emoji_helper.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace test {

void EmojiPanelTest::SetUp() {
    DataRootTest::SetUp();
    SendPointManager::setHttpGet([this](const QString& path) { m_events << path; });
    m_window = std::make_unique<QWidget>();
    m_window->setWindowFlag(Qt::FramelessWindowHint);
    m_window->setGeometry(QRect(kWindowAt, QSize(800, 600)));
    m_edit = new QLineEdit(m_window.get());
    m_edit->setGeometry(20, 20, 400, 30);
    m_button = new QPushButton(QStringLiteral("表情"), m_window.get());
    m_button->setGeometry(QRect(kButtonAt, QSize(24, 24)));
    m_button->setFocusPolicy(Qt::NoFocus);
}

// The panel is hidden while its window still exists. The HTTP callback captures this fixture, so
// it is removed before the fixture goes.
void EmojiPanelTest::TearDown() {
    EmojiHelper::instance().hideHoverEmojiToast();
    m_window.reset();
    flush();
    SendPointManager::setHttpGet(nullptr);
    DataRootTest::TearDown();
}

void EmojiPanelTest::toggle(bool isCalculated) {
    EmojiHelper::instance().showEmojiToast(
        m_button,
        [this](const QString& text) {
            m_picks << text;
            // Records whether the panel still counts as open while the callback runs.
            m_openAtPick = EmojiHelper::instance().isOpen();
            m_edit->insert(text);
        },
        isCalculated);
}

void EmojiPanelTest::flush() {
    // processEvents alone would leave objects passed to deleteLater alive here, so their deletion
    // is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace test
