#pragma once

#include "support/test_env.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;

namespace test {

// A window standing in for an editor: a focused line edit and an emoji button
// at a known place, and a record of the picks and usage events. The emoji
// panel is closed after each test.
class EmojiPanelTest : public DataRootTest {
protected:
    static constexpr QPoint kWindowAt{120, 160};
    static constexpr QPoint kButtonAt{520, 440};

    void SetUp() override;
    void TearDown() override;

    // Opens the panel from the button with the whole table; picks go to the
    // line edit at its caret and are recorded.
    void toggle(bool isCalculated = true);
    // Lets deferred deletes run.
    static void flush();

    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_button = nullptr;
    QStringList m_picks;
    bool m_openAtPick = false;  // the panel was still open when the pick arrived
    QStringList m_events;  // usage-event paths sent
};

}  // namespace test
