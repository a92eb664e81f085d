#pragma once

#include "dev_portrait.h"
#include "transport_fixture.h"

#include "beans/portrait_category_model.h"
#include "pages/content/user_portrait/user_portrait_view.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace test {

// Types `text` into the widget as key presses carrying that text (any script).
void typeText(QWidget* widget, const QString& text);

// The development server with its questionnaire add-on, the client signed in,
// a manual clock and a shown window with an overlay host.
class PortraitTest : public TransportTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The server's default tree as the client reads it.
    static PortraitCategoryModel defaultTree();
    // Opens the questionnaire over the window; `result` gets its outcome.
    UserPortraitView* open(const PortraitCategoryModel& root);
    UserPortraitView* open() { return open(defaultTree()); }
    // The dialogs still open over the window.
    QList<UserPortraitView*> dialogs() const;
    // Requests the server saw, in order, as "METHOD path".
    QStringList requests() const;
    bool sawRequest(const QString& methodAndPath) const;

    ScopedManualClock clock;
    std::unique_ptr<DevPortrait> portrait;
    std::unique_ptr<QWidget> window;
    std::optional<bool> result;
    int userInfoUpdates = 0;
};

}  // namespace test
